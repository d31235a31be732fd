"""Compares version6.Converter.decode with the fastest pure-Python way (codecs.charmap_decode
with the converter's corrected 256-character table, the loop Python's own cp850 codec runs) and
the naive way (the cp850 codec, then str.translate with the mapping file's fixes), on German-like
text in code page 850 at 24 bytes (one record), 64 KiB and 64 MiB.

Usage: bench_decode.py [V6 folder] [repetitions]; the default folder is the bundled sample."""
import codecs
import random
import sys
import timeit
from pathlib import Path

import version6

WORDS = [
    b"der", b"die", b"und", b"in", b"den", b"von", b"zu", b"das", b"mit", b"sich", b"des", b"auf", b"f\x81r",
    b"ist", b"im", b"dem", b"nicht", b"ein", b"eine", b"als", b"auch", b"es", b"an", b"werden", b"aus", b"er",
    b"hat", b"da\xe1", b"sie", b"nach", b"wird", b"bei", b"einer", b"um", b"noch", b"wie", b"\x81ber", b"so",
    b"zum", b"kann", b"Stra\xe1e", b"Gr\x94\xe1e", b"M\x81nchen", b"K\x94ln", b"Kunde", b"Rechnung",
    b"Bestellung", b"Lieferung", b"Menge", b"Preis", b"Ma\xe1nahme", b"\x8enderung", b"\x9abersicht",
    b"\x99ffnung", b"Gesch\x84ft", b"W\x84hrung", b"Gr\x81\xe1e", b"sch\x94n", b"h\x84ufig", b"m\x94glich",
    b"Gem\x81se", b"Auftrag", b"Betrag", b"Datum", b"Anschrift", b"Zahlung", b"Konto", b"bitte", b"heute",
    b"morgen", b"schnell", b"gro\xe1", b"klein", b"Jahr", b"2024", b"17", b"Nr.", b"\xd5",
]


def german_text(size, seed=850):
    """Sentences of German words in code page 850 (umlauts, sharp s, the euro sign of the sample
    mapping file), wrapped into lines of about 70 bytes."""
    rng = random.Random(seed)
    text = bytearray()
    line = 0
    while len(text) < size:
        words = rng.randint(5, 14)
        for w in range(words):
            word = rng.choice(WORDS)
            text += word
            line += len(word) + 1
            text += b"." if w + 1 == words else (b"," if w % 6 == 5 else b" ")
        text += b"\n" if line > 70 else b" "
        line = 0 if line > 70 else line
    return bytes(text[:size])


def best_seconds(statement, namespace, number, repetitions):
    timer = timeit.Timer(statement, globals=namespace)
    return min(timer.repeat(repeat=repetitions, number=number)) / number


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "samples" / "V6"
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    converter = version6.Converter(folder, "de", 850)
    table = "".join(map(chr, converter.table))
    cp850 = bytes(range(256)).decode("cp850")
    fixes = {ord(old): new for old, new in zip(cp850, table) if old != new}

    print(f"decode vs charmap_decode vs cp850+translate, best of {repetitions}")
    print(f"{'size':>8} {'decode':>14} {'charmap':>14} {'naive':>14} {'vs charmap':>11} {'vs naive':>9}")
    for label, size, number in (("24 B", 24, 200000), ("64 KiB", 64 << 10, 2000), ("64 MiB", 64 << 20, 2)):
        data = german_text(size)
        assert converter.decode(data) == codecs.charmap_decode(data, "strict", table)[0]
        assert converter.decode(data) == data.decode("cp850").translate(fixes)
        namespace = {"decode": converter.decode, "charmap_decode": codecs.charmap_decode, "data": data,
                     "table": table, "fixes": fixes}
        # The three ways by turns, so that a change in the machine's load falls on all alike.
        results = {"decode": [], "charmap": [], "naive": []}
        statements = {"decode": "decode(data)", "charmap": "charmap_decode(data, 'strict', table)",
                      "naive": "data.decode('cp850').translate(fixes)"}
        for _ in range(repetitions):
            for name, statement in statements.items():
                runs = max(1, number // 50) if name == "naive" else number
                results[name].append(best_seconds(statement, namespace, runs, 1))
        best = {name: min(times) for name, times in results.items()}

        def figure(seconds):
            return f"{seconds * 1e9:8.0f} ns" if size < 4096 else f"{size / seconds / 1e9:8.2f} GB/s"

        print(f"{label:>8} {figure(best['decode']):>14} {figure(best['charmap']):>14} {figure(best['naive']):>14} "
              f"{best['charmap'] / best['decode']:10.1f}x {best['naive'] / best['decode']:8.1f}x")

    limits(converter, repetitions)


def limits(converter, repetitions):
    """Each form beside what Python itself does at memory speed with one byte per character:
    decode and decode_to_utf8 beside bytes.decode("latin-1"), encode of Latin-1 text (one byte
    per character, every one with a byte in code page 850) beside str.encode("latin-1")."""
    print(f"\nagainst Python's latin-1 codec (one byte per character), best of {repetitions}; ratio = "
          "latin-1's time / this form's (1 = as fast)")
    print(f"{'size':>8} {'latin-1 decode':>15} {'decode':>8} {'to_utf8':>8} {'latin-1 encode':>15} {'encode':>8}")
    for label, size, number in (("24 B", 24, 200000), ("64 KiB", 64 << 10, 2000), ("64 MiB", 64 << 20, 2)):
        data = german_text(size).replace(b"\xd5", b"e")  # no euro sign: the text is Latin-1
        text = converter.decode(data)
        assert text.encode("latin-1") and converter.encode(text) == data
        namespace = {"converter": converter, "data": data, "text": text}
        statements = {"latin-1 decode": "data.decode('latin-1')", "decode": "converter.decode(data)",
                      "to_utf8": "converter.decode_to_utf8(data)", "latin-1 encode": "text.encode('latin-1')",
                      "encode": "converter.encode(text)"}
        results = {name: [] for name in statements}
        for _ in range(repetitions):
            for name, statement in statements.items():
                results[name].append(best_seconds(statement, namespace, number, 1))
        best = {name: min(times) for name, times in results.items()}

        def figure(seconds):
            return f"{seconds * 1e9:8.0f} ns" if size < 4096 else f"{size / seconds / 1e9:8.2f} GB/s"

        print(f"{label:>8} {figure(best['latin-1 decode']):>15} {best['latin-1 decode'] / best['decode']:7.2f}x "
              f"{best['latin-1 decode'] / best['to_utf8']:7.2f}x {figure(best['latin-1 encode']):>15} "
              f"{best['latin-1 encode'] / best['encode']:7.2f}x")


if __name__ == "__main__":
    main()
