using System.Text;

namespace Velmo.Version6;

/// <summary>
/// A single-byte <see cref="Encoding"/> over a ready native converter: decoding converts each
/// byte through the converter's table, encoding goes the way back. Created by
/// <see cref="Version6ToWideCharConverter.CreateEncoding(EncoderFallback)"/> and <see cref="Version6EncodingProvider"/>.
/// </summary>
/// <remarks>
/// It holds the native converter itself, so it keeps working after the converter object that
/// made it was disposed or reclaimed. Encoding follows the framework's single-byte code page
/// encodings: a code unit without a byte goes to the encoder fallback, a high surrogate followed
/// by a low one as the pair; a replacement of one character stands for each code unit alone.
/// </remarks>
internal sealed class Version6Encoding : Encoding
{
    // Under a fallback that the native way back cannot apply itself, the text is converted back
    // in windows that grow while no code unit falls back and shrink again when several do: the
    // native way back reports only the first unrepresentable code unit of each call, so the rest
    // of a window that holds more than one is converted again.
    private const int FirstWindow = 16;
    private const int LargestWindow = 4096;

    private readonly NativeConverterHandle converter;

    // The name under which a Version6EncodingProvider offers this encoding; null for the names of
    // the code page the table was seeded from.
    private readonly string? name;

    // The framework's encoding of that code page (from its code pages provider, or built in, as
    // US-ASCII and Latin-1 are), for its names and properties; null where it has none.
    private readonly Lazy<Encoding?> seedCodePage;

    internal Version6Encoding(NativeConverterHandle converter, int codePage, EncoderFallback encoderFallback, string? name = null)
        : base(codePage, encoderFallback, DecoderFallback.ReplacementFallback)
    {
        this.converter = converter;
        this.name = name;
        seedCodePage = new Lazy<Encoding?>(() => CodePagesEncodingProvider.Instance.GetEncoding(codePage)
            ?? GetEncodings().FirstOrDefault(known => known.CodePage == codePage)?.GetEncoding());
    }

    // Names and properties: those of the code page the table was seeded from (so that mail and
    // XML readers that know only the name decode every byte the mapping file left alone), or the
    // name a provider offers this encoding under.

    public override string EncodingName => $"Version 6 (code page {CodePage})";

    public override string WebName => name ?? seedCodePage.Value?.WebName ?? $"x-version6-{CodePage}";

    public override string BodyName => name ?? seedCodePage.Value?.BodyName ?? WebName;

    public override string HeaderName => name ?? seedCodePage.Value?.HeaderName ?? WebName;

    public override int WindowsCodePage => seedCodePage.Value?.WindowsCodePage ?? CodePage;

    public override bool IsBrowserDisplay => seedCodePage.Value?.IsBrowserDisplay ?? false;

    public override bool IsBrowserSave => seedCodePage.Value?.IsBrowserSave ?? false;

    public override bool IsMailNewsDisplay => seedCodePage.Value?.IsMailNewsDisplay ?? false;

    public override bool IsMailNewsSave => seedCodePage.Value?.IsMailNewsSave ?? false;

    public override bool IsSingleByte => true;

    public override byte[] GetPreamble() => [];

    public override ReadOnlySpan<byte> Preamble => default;

    public override Encoder GetEncoder() => new Version6Encoder(this);

    public override Decoder GetDecoder() => new Version6Decoder(this);

    // Like the framework's single-byte encodings: one byte per code unit, times what a fallback
    // may put in its place, plus one for a high surrogate that an encoder may hold back.
    public override int GetMaxByteCount(int charCount)
    {
        ArgumentOutOfRangeException.ThrowIfNegative(charCount);
        long byteCount = (long)charCount + 1;
        if (EncoderFallback.MaxCharCount > 1)
        {
            byteCount *= EncoderFallback.MaxCharCount;
        }
        ArgumentOutOfRangeException.ThrowIfGreaterThan(byteCount, int.MaxValue, nameof(charCount));
        return (int)byteCount;
    }

    // One code unit per byte; decoding never falls back, but the bound counts the fallback as the
    // framework's single-byte encodings do.
    public override int GetMaxCharCount(int byteCount)
    {
        ArgumentOutOfRangeException.ThrowIfNegative(byteCount);
        long charCount = byteCount;
        if (DecoderFallback.MaxCharCount > 1)
        {
            charCount *= DecoderFallback.MaxCharCount;
        }
        ArgumentOutOfRangeException.ThrowIfGreaterThan(charCount, int.MaxValue, nameof(byteCount));
        return (int)charCount;
    }

    // Decoding: one code unit per byte.

    public override int GetCharCount(byte[] bytes, int index, int count)
    {
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentChecks.CheckPart(bytes.Length, index, count, nameof(bytes));
        return count;
    }

    public override unsafe int GetCharCount(byte* bytes, int count)
    {
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentOutOfRangeException.ThrowIfNegative(count);
        return count;
    }

    public override int GetCharCount(ReadOnlySpan<byte> bytes) => bytes.Length;

    public override int GetChars(byte[] bytes, int byteIndex, int byteCount, char[] chars, int charIndex)
    {
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentChecks.CheckPart(bytes.Length, byteIndex, byteCount, nameof(bytes));
        ArgumentChecks.CheckOutputIndex(chars.Length, charIndex);
        return GetChars(bytes.AsSpan(byteIndex, byteCount), chars.AsSpan(charIndex));
    }

    public override unsafe int GetChars(byte* bytes, int byteCount, char* chars, int charCount)
    {
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentOutOfRangeException.ThrowIfNegative(byteCount);
        ArgumentOutOfRangeException.ThrowIfNegative(charCount);
        return GetChars(new ReadOnlySpan<byte>(bytes, byteCount), new Span<char>(chars, charCount));
    }

    public override int GetChars(ReadOnlySpan<byte> bytes, Span<char> chars)
    {
        if (chars.Length < bytes.Length)
        {
            throw new ArgumentException("The output char buffer is too small for the decoded characters.", nameof(chars));
        }
        converter.ConvertInto(bytes, chars);
        return bytes.Length;
    }

    public override string GetString(byte[] bytes, int index, int count)
    {
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentChecks.CheckPart(bytes.Length, index, count, nameof(bytes));
        return converter.ConvertToString(bytes.AsSpan(index, count));
    }

    // Encoding: one byte per code unit, unless the fallback puts something else in its place.

    public override int GetByteCount(char[] chars, int index, int count)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentChecks.CheckPart(chars.Length, index, count, nameof(chars));
        return GetByteCount(chars.AsSpan(index, count));
    }

    public override int GetByteCount(string s)
    {
        ArgumentNullException.ThrowIfNull(s);
        return GetByteCount(s.AsSpan());
    }

    public override unsafe int GetByteCount(char* chars, int count)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentOutOfRangeException.ThrowIfNegative(count);
        return GetByteCount(new ReadOnlySpan<char>(chars, count));
    }

    public override int GetByteCount(ReadOnlySpan<char> chars)
    {
        char held = '\0';
        return Encode(chars, Span<byte>.Empty, countOnly: true, EncoderFallback, fallbackBuffer: null, ref held, flush: true, out _, out _);
    }

    public override int GetBytes(char[] chars, int charIndex, int charCount, byte[] bytes, int byteIndex)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentChecks.CheckPart(chars.Length, charIndex, charCount, nameof(chars));
        ArgumentChecks.CheckOutputIndex(bytes.Length, byteIndex);
        return GetBytes(chars.AsSpan(charIndex, charCount), bytes.AsSpan(byteIndex));
    }

    public override int GetBytes(string s, int charIndex, int charCount, byte[] bytes, int byteIndex)
    {
        ArgumentNullException.ThrowIfNull(s);
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentChecks.CheckPart(s.Length, charIndex, charCount, nameof(s));
        ArgumentChecks.CheckOutputIndex(bytes.Length, byteIndex);
        return GetBytes(s.AsSpan(charIndex, charCount), bytes.AsSpan(byteIndex));
    }

    public override unsafe int GetBytes(char* chars, int charCount, byte* bytes, int byteCount)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentOutOfRangeException.ThrowIfNegative(charCount);
        ArgumentOutOfRangeException.ThrowIfNegative(byteCount);
        return GetBytes(new ReadOnlySpan<char>(chars, charCount), new Span<byte>(bytes, byteCount));
    }

    public override int GetBytes(ReadOnlySpan<char> chars, Span<byte> bytes)
    {
        char held = '\0';
        int written = Encode(chars, bytes, countOnly: false, EncoderFallback, fallbackBuffer: null, ref held, flush: true, out _, out bool full);
        return full ? throw OutputTooSmall(nameof(bytes)) : written;
    }

    public override bool Equals(object? value) =>
        value is Version6Encoding other && ReferenceEquals(converter, other.converter) && name == other.name
        && EncoderFallback.Equals(other.EncoderFallback) && DecoderFallback.Equals(other.DecoderFallback);

    public override int GetHashCode() => HashCode.Combine(converter, name, EncoderFallback, DecoderFallback);

    internal static ArgumentException OutputTooSmall(string parameter) =>
        new("The output byte buffer is too small for the encoded bytes.", parameter);

    /// <summary>
    /// Converts <paramref name="chars"/> back into <paramref name="bytes"/> (or, with
    /// <paramref name="countOnly"/>, only counts the bytes), as far as they fit.
    /// </summary>
    /// <param name="chars">The text.</param>
    /// <param name="bytes">Receives the bytes; unused when counting.</param>
    /// <param name="countOnly">Count the bytes without writing them, with no limit of room.</param>
    /// <param name="fallback">Decides what stands for a code unit without a byte.</param>
    /// <param name="fallbackBuffer">An encoder's buffer for <paramref name="fallback"/>; null to make one when needed.</param>
    /// <param name="heldHighSurrogate">
    /// An encoder's state: a high surrogate without a byte that ended its previous call, or '\0'.
    /// It falls back before this call's characters, together with the first of them when that is
    /// a low surrogate. Such a surrogate at the end of this call is held back in it unless
    /// <paramref name="flush"/>.
    /// </param>
    /// <param name="flush">Whether this call ends the text.</param>
    /// <param name="charsUsed">How many characters the bytes stand for, held surrogate included.</param>
    /// <param name="full">
    /// True when the output ran out of room before the end of <paramref name="chars"/>, or before
    /// a held surrogate fell back. A surrogate pair that did not fit after some progress leaves its
    /// high surrogate used and held.
    /// </param>
    /// <returns>The number of bytes written or counted.</returns>
    internal int Encode(ReadOnlySpan<char> chars, Span<byte> bytes, bool countOnly, EncoderFallback fallback,
                        EncoderFallbackBuffer? fallbackBuffer, ref char heldHighSurrogate, bool flush,
                        out int charsUsed, out bool full)
    {
        var output = new ByteOutput(bytes, countOnly);
        // A replacement of one character is one byte when counted, whether or not it has one, as
        // in the framework's single-byte encodings: that shows only when the bytes are written.
        byte replacement = 0;
        if (fallback is EncoderReplacementFallback { MaxCharCount: 1 } single && (countOnly || converter.TryGetByte(single.DefaultString[0], out replacement)))
        {
            ReplaceEachUnit(chars, ref output, replacement, ref heldHighSurrogate, out charsUsed, out full);
        }
        else
        {
            EncodeThroughFallback(chars, ref output, fallbackBuffer ?? fallback.CreateFallbackBuffer(), ref heldHighSurrogate, flush, out charsUsed, out full);
        }
        return output.Written;
    }

    // A replacement of one character that has a byte stands for each code unit without one, a
    // surrogate pair's two included, so nothing is held back between calls: the native way back
    // writes the code page's default character in its place, which is replaced where it differs.
    private void ReplaceEachUnit(ReadOnlySpan<char> chars, ref ByteOutput output, byte replacement,
                                 ref char heldHighSurrogate, out int charsUsed, out bool full)
    {
        charsUsed = 0;
        if (heldHighSurrogate != '\0')
        {
            // Left by a call under another fallback.
            if (!output.TryWrite([replacement]))
            {
                full = true;
                return;
            }
            heldHighSurrogate = '\0';
        }
        charsUsed = Math.Min(chars.Length, output.Room);
        full = charsUsed < chars.Length;
        Span<byte> target = output.Advance(charsUsed);
        if (target.IsEmpty)
        {
            return;
        }
        ReadOnlySpan<char> used = chars[..charsUsed];
        converter.ConvertToVersion6Into(used, target, out int unrepresentable, out int first);
        if (unrepresentable == 0 || target[first] == replacement)
        {
            return;
        }
        byte defaultCharacter = target[first];
        // Only the default character's bytes can stand for a code unit without a byte.
        for (int i = first; i < used.Length; i++)
        {
            if (target[i] == defaultCharacter && !converter.TryGetByte(used[i], out _))
            {
                target[i] = replacement;
            }
        }
    }

    private void EncodeThroughFallback(ReadOnlySpan<char> chars, ref ByteOutput output, EncoderFallbackBuffer fallbackBuffer,
                                       ref char heldHighSurrogate, bool flush, out int charsUsed, out bool full)
    {
        charsUsed = 0;
        full = false;
        int position = 0;
        if (heldHighSurrogate != '\0')
        {
            if (chars.IsEmpty && !flush)
            {
                return;
            }
            int lowSurrogate = FallBack(fallbackBuffer, heldHighSurrogate, chars, -1);
            if (!TryWriteFallback(fallbackBuffer, ref output))
            {
                full = true;
                return;
            }
            heldHighSurrogate = '\0';
            position = lowSurrogate;
        }

        // No window is longer than what is left of the input.
        Span<byte> scratch = stackalloc byte[Math.Min(chars.Length, LargestWindow)];
        int window = FirstWindow;
        while (position < chars.Length)
        {
            ReadOnlySpan<char> part = chars.Slice(position, Math.Min(window, chars.Length - position));
            converter.ConvertToVersion6Into(part, scratch, out int unrepresentable, out int first);
            int converted = unrepresentable == 0 ? part.Length : first;
            int written = output.WriteWhatFits(scratch[..converted]);
            position += written;
            if (written < converted)
            {
                full = true;
                break;
            }
            if (unrepresentable == 0)
            {
                window = Math.Min(window * 2, LargestWindow);
                continue;
            }

            char unit = chars[position];
            if (char.IsHighSurrogate(unit) && position + 1 == chars.Length && !flush)
            {
                // Its low surrogate may start the next call.
                heldHighSurrogate = unit;
                position++;
                break;
            }
            int consumed = 1 + FallBack(fallbackBuffer, unit, chars[(position + 1)..], position);
            if (!TryWriteFallback(fallbackBuffer, ref output))
            {
                full = true;
                if (consumed == 2 && (position > 0 || output.Written > 0))
                {
                    // A surrogate pair whose replacement does not fit after some progress: its
                    // high surrogate counts as used, as in the framework's encoders, and is held,
                    // to fall back as the pair with the low surrogate that starts the next call.
                    heldHighSurrogate = unit;
                    position++;
                }
                break;
            }
            position += consumed;

            int rest = first + consumed;
            if (unrepresentable == 1 && rest <= part.Length)
            {
                // Every code unit after the one that fell back has its byte already.
                written = output.WriteWhatFits(scratch[rest..part.Length]);
                position += written;
                if (written < part.Length - rest)
                {
                    full = true;
                    break;
                }
            }
            else
            {
                window = FirstWindow;
            }
        }
        charsUsed = position;
    }

    // Hands a code unit without a byte to the fallback, as a pair with the first of the
    // following characters when it is a high surrogate and that is a low one; returns how many
    // of the following characters went with it (0 or 1).
    private static int FallBack(EncoderFallbackBuffer fallbackBuffer, char unit, ReadOnlySpan<char> following, int index)
    {
        if (char.IsHighSurrogate(unit) && !following.IsEmpty && char.IsLowSurrogate(following[0]))
        {
            fallbackBuffer.Fallback(unit, following[0], index);
            return 1;
        }
        fallbackBuffer.Fallback(unit, index);
        return 0;
    }

    // Writes the fallback's replacement whole, or nothing (clearing it) when it does not fit.
    private bool TryWriteFallback(EncoderFallbackBuffer fallbackBuffer, ref ByteOutput output)
    {
        if (fallbackBuffer.Remaining > output.Room)
        {
            fallbackBuffer.Reset();
            return false;
        }
        // Read to the '\0' that ends the replacement, as the framework's encoders do: some
        // fallbacks expect that call before the next Fallback.
        char replacement;
        while ((replacement = fallbackBuffer.GetNextChar()) != '\0')
        {
            if (!converter.TryGetByte(replacement, out byte value))
            {
                fallbackBuffer.Reset();
                // Named as the framework's encodings name a fallback that cannot be encoded.
                throw new ArgumentException($"The encoder fallback's replacement U+{(int)replacement:X4} has no byte in this encoding either.", "chars");
            }
            output.TryWrite([value]);
        }
        return true;
    }

    /// <summary>Where encoded bytes go: the caller's buffer, or nowhere when they are only counted.</summary>
    private ref struct ByteOutput(Span<byte> bytes, bool countOnly)
    {
        private readonly Span<byte> bytes = bytes;
        private readonly bool countOnly = countOnly;

        public int Written { get; private set; }

        public readonly int Room => countOnly ? int.MaxValue - Written : bytes.Length - Written;

        /// <summary>The next <paramref name="count"/> bytes of the buffer to write into (empty when counting), counted as written.</summary>
        public Span<byte> Advance(int count)
        {
            Written = checked(Written + count);
            return countOnly ? Span<byte>.Empty : bytes.Slice(Written - count, count);
        }

        public int WriteWhatFits(scoped ReadOnlySpan<byte> part)
        {
            int count = Math.Min(part.Length, Room);
            Span<byte> target = Advance(count);
            if (!countOnly)
            {
                part[..count].CopyTo(target);
            }
            return count;
        }

        public bool TryWrite(scoped ReadOnlySpan<byte> part) => part.Length <= Room && WriteWhatFits(part) == part.Length;
    }
}
