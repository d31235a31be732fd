using System.Text;

namespace Velmo.Version6.Tests;

// Every way of calling the encoding, its Encoder and its Decoder, against .NET's own code page
// 850 (CodePagesEncodingProvider) under the same fallback: with an empty mapping file both have
// the same table, so each call must give the same result, the same state afterwards and the same
// exception. Each call and its outcome are written to a transcript, one for each side, and the
// transcripts compared.
public sealed class CodePage850CallShapeTests : IDisposable
{
    private readonly Version6Folder folder = new();
    private readonly Version6ToWideCharConverter converter = new();

    public CodePage850CallShapeTests()
    {
        folder.WriteMapping("xx", "");
        Assert.True(converter.Init(folder.Path, "xx", 850), converter.LastInitErrorMessage);
    }

    public void Dispose()
    {
        converter.Dispose();
        folder.Dispose();
    }

    // Text pieces: with a byte ('?' itself among them), without one, a surrogate pair, lone
    // surrogates, and a character that the provider's default fallback would best-fit.
    private static readonly string[] Pieces = ["abc", "Gr\u00fc\u00dfe", "?", "\u0416", "\u4e00x", "\ud83d\ude00", "\ud83d", "\ude00", "\u0100"];

    public static TheoryData<string> Fallbacks() => new(FallbackOf.Keys);

    private static readonly Dictionary<string, EncoderFallback> FallbackOf = new()
    {
        ["replacement ?"] = EncoderFallback.ReplacementFallback,
        ["replacement *"] = new EncoderReplacementFallback("*"),
        ["replacement <?>"] = new EncoderReplacementFallback("<?>"),
        ["replacement empty"] = new EncoderReplacementFallback(""),
        ["exception"] = EncoderFallback.ExceptionFallback,
    };

    private (Encoding Ours, Encoding Theirs) Encodings(string fallback) =>
        (converter.CreateEncoding(FallbackOf[fallback]),
         CodePagesEncodingProvider.Instance.GetEncoding(850, FallbackOf[fallback], DecoderFallback.ReplacementFallback)!);

    // Under a replacement of several characters the provider's encoder differs where the output
    // runs out: when a surrogate pair's replacement does not fit, it takes the high surrogate as
    // used and later falls the low one back alone, so that the pair loses half its replacement;
    // and where a held high surrogate's replacement fits but the next character's does not, it
    // throws instead of returning what it wrote. Under such a fallback, sequences hold no
    // surrogates; ConvertMakesProgressWhereItCan checks ours.
    private static readonly string[] PiecesWithoutSurrogates = Pieces.Where(piece => !piece.Any(char.IsSurrogate)).ToArray();

    private static string RandomText(Random random, bool surrogates = true)
    {
        string[] pieces = surrogates ? Pieces : PiecesWithoutSurrogates;
        return string.Concat(Enumerable.Range(0, random.Next(13)).Select(_ => pieces[random.Next(pieces.Length)]));
    }

    private static string Hex(ReadOnlySpan<byte> bytes) => Convert.ToHexString(bytes);

    private static string Outcome(Exception error) => error switch
    {
        EncoderFallbackException fallback =>
            $"EncoderFallbackException unknown U+{(int)fallback.CharUnknown:X4} high U+{(int)fallback.CharUnknownHigh:X4} low U+{(int)fallback.CharUnknownLow:X4} index {fallback.Index}",
        _ => error.GetType().Name,
    };

    // Runs one call, writing its result or its exception.
    private static void Record(List<string> transcript, string call, Func<string> result)
    {
        try
        {
            transcript.Add($"{call} -> {result()}");
        }
        catch (Exception error) when (error is ArgumentException)
        {
            transcript.Add($"{call} -> {Outcome(error)}");
        }
    }

    [Theory]
    [MemberData(nameof(Fallbacks))]
    public void EncodingCallShapesAgree(string fallback)
    {
        (Encoding ours, Encoding theirs) = Encodings(fallback);
        var random = new Random(850);
        for (int round = 0; round < 200; round++)
        {
            string text = RandomText(random);
            Assert.Equal(EncodingTranscript(theirs, text), EncodingTranscript(ours, text));
        }
    }

    private static unsafe List<string> EncodingTranscript(Encoding encoding, string text)
    {
        var transcript = new List<string> { $"text {Hex(Encoding.Unicode.GetBytes(text))}" };
        char[] chars = text.ToCharArray();
        int start = Math.Min(1, text.Length);
        Record(transcript, "GetByteCount(string)", () => $"{encoding.GetByteCount(text)}");
        Record(transcript, "GetByteCount(char[], 1, n)", () => $"{encoding.GetByteCount(chars, start, text.Length - start)}");
        Record(transcript, "GetBytes(string)", () => Hex(encoding.GetBytes(text)));
        Record(transcript, "GetBytes(char[])", () => Hex(encoding.GetBytes(chars)));
        Record(transcript, "GetBytes(string, 1, n, byte[], 2)", () =>
        {
            byte[] bytes = new byte[text.Length * 3 + 2];
            int written = encoding.GetBytes(text, start, text.Length - start, bytes, 2);
            return $"{written} {Hex(bytes)}";
        });
        Record(transcript, "GetBytes(char*, byte*)", () =>
        {
            byte[] bytes = new byte[text.Length * 3];
            fixed (char* input = chars)
            fixed (byte* output = bytes)
            {
                return $"{encoding.GetBytes(input, chars.Length, output, bytes.Length)} {Hex(bytes)}";
            }
        });
        Record(transcript, "GetBytes(span) into length - 1", () => $"{encoding.GetBytes(text, new byte[Math.Max(0, text.Length - 1)])}");
        Record(transcript, "TryGetBytes into length", () =>
        {
            byte[] bytes = new byte[text.Length];
            return $"{encoding.TryGetBytes(text, bytes, out int written)} {written} {Hex(bytes)}";
        });
        transcript.Add($"GetMaxByteCount({text.Length}) -> {encoding.GetMaxByteCount(text.Length)}");
        return transcript;
    }

    [Theory]
    [MemberData(nameof(Fallbacks))]
    public void EncoderCallSequencesAgree(string fallback)
    {
        (Encoding ours, Encoding theirs) = Encodings(fallback);
        bool surrogates = FallbackOf[fallback].MaxCharCount <= 1;
        for (int seed = 0; seed < 300; seed++)
        {
            string text = RandomText(new Random(seed), surrogates);
            Assert.Equal(EncoderTranscript(theirs, text, new Random(seed)), EncoderTranscript(ours, text, new Random(seed)));
        }
    }

    // The text in random pieces (a surrogate pair may be split), through a random mix of
    // GetByteCount + GetBytes and Convert into outputs of 0-4 bytes, with and without flush,
    // and an occasional Reset; the last call flushes.
    private static List<string> EncoderTranscript(Encoding encoding, string text, Random random)
    {
        var transcript = new List<string> { $"text {Hex(Encoding.Unicode.GetBytes(text))}" };
        Encoder encoder = encoding.GetEncoder();
        int position = 0;
        bool flushed = false;
        while (!flushed)
        {
            int length = Math.Min(random.Next(6), text.Length - position);
            char[] piece = text.ToCharArray(position, length);
            bool flush = position + length == text.Length && random.Next(3) != 0;
            flushed = flush;
            switch (random.Next(7))
            {
                case 0:
                    encoder.Reset();
                    transcript.Add("Reset");
                    flushed = false;
                    continue;
                case 1:
                case 2:
                    Record(transcript, $"GetByteCount+GetBytes({length}, {flush})", () =>
                    {
                        int count = encoder.GetByteCount(piece, 0, length, flush);
                        byte[] bytes = new byte[count + random.Next(3)];
                        int written = encoder.GetBytes(piece, 0, length, bytes, 0, flush);
                        return $"{count} {written} {Hex(bytes.AsSpan(0, written))}";
                    });
                    position += length;
                    break;
                default:
                    int room = random.Next(5);
                    int form = random.Next(3);
                    int used = length;
                    Record(transcript, $"Convert form {form} ({length} into {room}, {flush})", () =>
                    {
                        byte[] bytes = new byte[room];
                        ConvertInForm(encoder, form, piece, bytes, flush, out int charsUsed, out int bytesUsed, out bool completed);
                        used = charsUsed;
                        return $"{charsUsed} {bytesUsed} {completed} {Hex(bytes.AsSpan(0, bytesUsed))}";
                    });
                    position += used;
                    flushed = flush && used == length;
                    break;
            }
        }
        return transcript;
    }

    [Fact]
    public void DecoderCallSequencesAgree()
    {
        Encoding ours = converter.CreateEncoding();
        Encoding theirs = CodePagesEncodingProvider.Instance.GetEncoding(850, EncoderFallback.ReplacementFallback, DecoderFallback.ReplacementFallback)!;
        for (int seed = 0; seed < 200; seed++)
        {
            Assert.Equal(DecoderTranscript(theirs, new Random(seed)), DecoderTranscript(ours, new Random(seed)));
        }
    }

    private static List<string> DecoderTranscript(Encoding encoding, Random random)
    {
        byte[] source = new byte[random.Next(40)];
        random.NextBytes(source);
        var transcript = new List<string> { $"bytes {Hex(source)}" };
        Decoder decoder = encoding.GetDecoder();
        int position = 0;
        bool flushed = false;
        while (!flushed)
        {
            int length = Math.Min(random.Next(6), source.Length - position);
            byte[] piece = source.AsSpan(position, length).ToArray();
            bool flush = position + length == source.Length;
            switch (random.Next(5))
            {
                case 0:
                    decoder.Reset();
                    transcript.Add("Reset");
                    continue;
                case 1:
                    Record(transcript, $"GetCharCount+GetChars({length}, {flush})", () =>
                    {
                        int count = decoder.GetCharCount(piece, 0, length, flush);
                        char[] chars = new char[count + random.Next(3)];
                        int written = decoder.GetChars(piece, 0, length, chars, 0, flush);
                        return $"{count} {written} {new string(chars, 0, written)}";
                    });
                    Record(transcript, "GetChars into length - 1", () => $"{decoder.GetChars(piece, new char[Math.Max(0, length - 1)], flush)}");
                    position += length;
                    flushed = flush;
                    break;
                default:
                    int room = random.Next(5);
                    int form = random.Next(3);
                    int used = length;
                    Record(transcript, $"Convert form {form} ({length} into {room}, {flush})", () =>
                    {
                        char[] chars = new char[room];
                        ConvertInForm(decoder, form, piece, chars, flush, out int bytesUsed, out int charsUsed, out bool completed);
                        used = bytesUsed;
                        return $"{bytesUsed} {charsUsed} {completed} {new string(chars, 0, charsUsed)}";
                    });
                    position += used;
                    flushed = flush && used == length;
                    break;
            }
        }
        Record(transcript, "GetString", () => encoding.GetString(source));
        Record(transcript, "GetCharCount", () => $"{encoding.GetCharCount(source)}");
        Record(transcript, "TryGetChars into length", () =>
        {
            char[] chars = new char[source.Length];
            return $"{encoding.TryGetChars(source, chars, out int written)} {written} {new string(chars)}";
        });
        transcript.Add($"GetMaxCharCount({source.Length}) -> {encoding.GetMaxCharCount(source.Length)}");
        return transcript;
    }

    // Encoder.Convert in one of its forms: 0 spans, 1 arrays, 2 pointers (null for an empty array).
    private static unsafe void ConvertInForm(Encoder encoder, int form, char[] chars, byte[] bytes, bool flush,
                                       out int charsUsed, out int bytesUsed, out bool completed)
    {
        switch (form)
        {
            case 0:
                encoder.Convert(chars.AsSpan(), bytes, flush, out charsUsed, out bytesUsed, out completed);
                break;
            case 1:
                encoder.Convert(chars, 0, chars.Length, bytes, 0, bytes.Length, flush, out charsUsed, out bytesUsed, out completed);
                break;
            default:
                fixed (char* input = chars)
                fixed (byte* output = bytes)
                {
                    encoder.Convert(input, chars.Length, output, bytes.Length, flush, out charsUsed, out bytesUsed, out completed);
                }
                break;
        }
    }

    // Decoder.Convert in one of its forms, as above.
    private static unsafe void ConvertInForm(Decoder decoder, int form, byte[] bytes, char[] chars, bool flush,
                                       out int bytesUsed, out int charsUsed, out bool completed)
    {
        switch (form)
        {
            case 0:
                decoder.Convert(bytes.AsSpan(), chars, flush, out bytesUsed, out charsUsed, out completed);
                break;
            case 1:
                decoder.Convert(bytes, 0, bytes.Length, chars, 0, chars.Length, flush, out bytesUsed, out charsUsed, out completed);
                break;
            default:
                fixed (byte* input = bytes)
                fixed (char* output = chars)
                {
                    decoder.Convert(input, bytes.Length, output, chars.Length, flush, out bytesUsed, out charsUsed, out completed);
                }
                break;
        }
    }

    // The cases that failed before the encoding had an encoder and a decoder of its own.
    [Fact]
    public void EncoderAndDecoderEdgeCases()
    {
        Encoder encoder = converter.CreateEncoding().GetEncoder();
        Decoder decoder = converter.CreateEncoding().GetDecoder();
        byte[] bytes = new byte[4];
        char[] chars = new char[4];

        encoder.Convert("abcdefghij".AsSpan(), bytes, flush: false, out int charsUsed, out int bytesUsed, out bool completed);
        Assert.Equal((4, 4, false), (charsUsed, bytesUsed, completed));
        Assert.Equal("abcd"u8.ToArray(), bytes);

        encoder.Convert(ReadOnlySpan<char>.Empty, Span<byte>.Empty, flush: true, out charsUsed, out bytesUsed, out completed);
        Assert.Equal((0, 0, true), (charsUsed, bytesUsed, completed));
        decoder.Convert(ReadOnlySpan<byte>.Empty, Span<char>.Empty, flush: true, out bytesUsed, out charsUsed, out completed);
        Assert.Equal((0, 0, true), (bytesUsed, charsUsed, completed));

        decoder.Convert("abcdefghij"u8, chars, flush: false, out bytesUsed, out charsUsed, out completed);
        Assert.Equal((4, 4, false), (bytesUsed, charsUsed, completed));
        Assert.Throws<ArgumentException>(() => decoder.Convert("a"u8, Span<char>.Empty, flush: true, out _, out _, out _));
        Assert.Throws<ArgumentException>(() => encoder.Convert("a".AsSpan(), Span<byte>.Empty, flush: true, out _, out _, out _));
    }

    // A surrogate pair split across calls is one character to the fallback.
    [Fact]
    public void SurrogatePairSplitAcrossCallsFallsBackAsThePair()
    {
        Encoder encoder = converter.CreateEncoding(EncoderFallback.ExceptionFallback).GetEncoder();
        byte[] bytes = new byte[4];
        Assert.Equal(1, encoder.GetBytes("a\ud83d".AsSpan(), bytes, flush: false));
        var error = Assert.Throws<EncoderFallbackException>(() => encoder.GetBytes("\ude00".AsSpan(), bytes, flush: true));
        Assert.Equal(('\ud83d', '\ude00'), (error.CharUnknownHigh, error.CharUnknownLow));

        // Reset forgets a held high surrogate.
        encoder.Reset();
        Assert.Equal(1, encoder.GetBytes("a\ud83d".AsSpan(), bytes, flush: false));
        encoder.Reset();
        Assert.Equal(1, encoder.GetBytes("b".AsSpan(), bytes, flush: true));
        Assert.Equal((byte)'b', bytes[0]);
    }

    // Convert writes what fits and reports it, throwing only when nothing fits: a held surrogate
    // whose replacement fits is progress, and so is a character before a surrogate pair whose
    // replacement does not fit. That pair's high surrogate counts as used, as the provider
    // counts it, and is held, to fall back as the pair with the low surrogate that starts the
    // next call (where the provider falls the low surrogate back alone and loses half the pair's
    // replacement).
    [Fact]
    public void ConvertMakesProgressWhereItCan()
    {
        var fallback = new EncoderReplacementFallback("<?>");
        Encoder ours = converter.CreateEncoding(fallback).GetEncoder();
        Encoder theirs = CodePagesEncodingProvider.Instance.GetEncoding(850, fallback, DecoderFallback.ReplacementFallback)!.GetEncoder();
        byte[] bytes = new byte[7];
        foreach (Encoder encoder in new[] { theirs, ours })
        {
            encoder.Convert("x\ud800".ToCharArray(), 0, 2, bytes, 0, 7, false, out int charsUsed, out int bytesUsed, out bool completed);
            Assert.Equal((2, 1, true), (charsUsed, bytesUsed, completed));
            encoder.Convert("\ud83d\ude01".ToCharArray(), 0, 2, bytes, 0, 7, true, out charsUsed, out bytesUsed, out completed);
            Assert.Equal((1, 3, false, "<?>"), (charsUsed, bytesUsed, completed, Encoding.ASCII.GetString(bytes, 0, bytesUsed)));
        }
        ours.Convert("\ude01".ToCharArray(), 0, 1, bytes, 0, 7, true, out int used, out int written, out bool done);
        Assert.Equal((1, 6, true, "<?><?>"), (used, written, done, Encoding.ASCII.GetString(bytes, 0, written)));

        // After a character: the pair needs six bytes, four are left.
        ours.Convert("ab\ud83d\ude00c".AsSpan(), bytes.AsSpan(0, 6), flush: true, out used, out written, out done);
        Assert.Equal((3, 2, false), (used, written, done));
        Assert.Throws<ArgumentException>(() => ours.Convert("\ude00c".AsSpan(), bytes.AsSpan(0, 5), flush: true, out _, out _, out _));
        ours.Convert("\ude00c".AsSpan(), bytes, flush: true, out used, out written, out done);
        Assert.Equal((2, 7, true, "<?><?>c"), (used, written, done, Encoding.ASCII.GetString(bytes, 0, written)));

        // A held surrogate whose replacement fits before a character whose replacement does not
        // (the provider throws here).
        ours.Convert("\ud800".AsSpan(), bytes, flush: false, out used, out written, out done);
        ours.Convert("\u4e00".AsSpan(), bytes.AsSpan(0, 4), flush: true, out used, out written, out done);
        Assert.Equal((0, 3, false, "<?>"), (used, written, done, Encoding.ASCII.GetString(bytes, 0, written)));
        ours.Convert("\u4e00".AsSpan(), bytes.AsSpan(0, 4), flush: true, out used, out written, out done);
        Assert.Equal((1, 3, true), (used, written, done));

        // Nothing fits: the pair is not taken, and the call can be repeated with more room (the
        // provider takes the high surrogate and writes nothing).
        Assert.Throws<ArgumentException>(() => ours.Convert("\ud83d\ude00".AsSpan(), bytes.AsSpan(0, 5), flush: true, out _, out _, out _));
        ours.Convert("\ud83d\ude00".AsSpan(), bytes, flush: true, out used, out written, out done);
        Assert.Equal((2, 6, true), (used, written, done));
    }

    // The provider's default encoder fallback substitutes look-alikes ("best fit"); ours takes
    // none. Every code unit on which the two disagree is one that ours has no byte for and the
    // provider's best fit gives one, and no other difference exists.
    [Fact]
    public void DifferencesFromTheProvidersDefaultAreItsBestFitMappings()
    {
        Encoding ours = converter.CreateEncoding();
        Encoding theirs = CodePagesEncodingProvider.Instance.GetEncoding(850)!;
        Encoding theirsWithoutBestFit = CodePagesEncodingProvider.Instance.GetEncoding(850, EncoderFallback.ReplacementFallback, DecoderFallback.ReplacementFallback)!;
        var bestFit = new List<char>();
        for (int unit = 1; unit <= 0xFFFF; unit++)
        {
            string text = ((char)unit).ToString();
            byte[] our = ours.GetBytes(text);
            byte[] their = theirs.GetBytes(text);
            Assert.Equal(theirsWithoutBestFit.GetBytes(text), our);
            if (!our.SequenceEqual(their))
            {
                Assert.Equal("?"u8.ToArray(), our);
                bestFit.Add((char)unit);
            }
        }
        // For example U+0100 (A with macron) becomes 'A'.
        Assert.Equal("A"u8.ToArray(), theirs.GetBytes("\u0100"));
        Assert.Contains('\u0100', bestFit);
    }
}
