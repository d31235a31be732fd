using System.Text;

namespace Velmo.Version6;

/// <summary>
/// A single-byte <see cref="Encoding"/> over a ready native converter: decoding converts each
/// byte through the converter's table, encoding goes the way back. Created by
/// <see cref="Version6ToWideCharConverter.CreateEncoding"/>.
/// </summary>
/// <remarks>
/// Both directions work one code unit at a time and keep no state between calls, so the
/// encoders and decoders of the base class, which hand each chunk on to this class, are exact.
/// </remarks>
internal sealed class Version6Encoding : Encoding
{
    // Under a fallback other than the default, the text is converted back in windows that grow
    // while no code unit falls back and shrink again when several do: the native way back reports
    // only the first unrepresentable code unit of each call, so the rest of a window that holds
    // more than one is converted again.
    private const int FirstWindow = 16;
    private const int LargestWindow = 4096;

    private readonly NativeConverterHandle converter;

    internal Version6Encoding(NativeConverterHandle converter, int codePage, EncoderFallback encoderFallback)
        : base(codePage, encoderFallback, DecoderFallback.ReplacementFallback)
    {
        this.converter = converter;
    }

    public override bool IsSingleByte => true;

    public override string EncodingName => $"Version 6 (code page {CodePage})";

    public override string WebName => $"x-version6-{CodePage}";

    public override byte[] GetPreamble() => [];

    public override ReadOnlySpan<byte> Preamble => default;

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
        return new ReadOnlySpan<byte>(bytes, index, count).Length;
    }

    public override unsafe int GetCharCount(byte* bytes, int count)
    {
        ArgumentOutOfRangeException.ThrowIfNegative(count);
        return count;
    }

    public override int GetCharCount(ReadOnlySpan<byte> bytes) => bytes.Length;

    public override int GetChars(byte[] bytes, int byteIndex, int byteCount, char[] chars, int charIndex)
    {
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentOutOfRangeException.ThrowIfGreaterThan((uint)charIndex, (uint)chars.Length, nameof(charIndex));
        return GetChars(new ReadOnlySpan<byte>(bytes, byteIndex, byteCount), chars.AsSpan(charIndex));
    }

    public override unsafe int GetChars(byte* bytes, int byteCount, char* chars, int charCount)
    {
        ArgumentOutOfRangeException.ThrowIfNegative(byteCount);
        ArgumentOutOfRangeException.ThrowIfNegative(charCount);
        return GetChars(new ReadOnlySpan<byte>(bytes, byteCount), new Span<char>(chars, charCount));
    }

    public override int GetChars(ReadOnlySpan<byte> bytes, Span<char> chars)
    {
        if (chars.Length < bytes.Length)
        {
            throw new ArgumentException("The output buffer is too small for the decoded characters.", nameof(chars));
        }
        converter.ConvertInto(bytes, chars);
        return bytes.Length;
    }

    public override string GetString(byte[] bytes, int index, int count)
    {
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentOutOfRangeException.ThrowIfNegative(index);
        ArgumentOutOfRangeException.ThrowIfNegative(count);
        ArgumentOutOfRangeException.ThrowIfGreaterThan(index, bytes.Length - count, nameof(index));
        return converter.ConvertToString(bytes, index, count);
    }

    // Encoding: one byte per code unit, unless the fallback puts something else in its place.

    public override int GetByteCount(char[] chars, int index, int count)
    {
        ArgumentNullException.ThrowIfNull(chars);
        return GetByteCount(new ReadOnlySpan<char>(chars, index, count));
    }

    public override int GetByteCount(string s)
    {
        ArgumentNullException.ThrowIfNull(s);
        return GetByteCount(s.AsSpan());
    }

    public override unsafe int GetByteCount(char* chars, int count)
    {
        ArgumentOutOfRangeException.ThrowIfNegative(count);
        return GetByteCount(new ReadOnlySpan<char>(chars, count));
    }

    public override int GetByteCount(ReadOnlySpan<char> chars) =>
        HasDefaultFallback ? chars.Length : Encode(chars, Span<byte>.Empty, countOnly: true);

    public override int GetBytes(char[] chars, int charIndex, int charCount, byte[] bytes, int byteIndex)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentOutOfRangeException.ThrowIfGreaterThan((uint)byteIndex, (uint)bytes.Length, nameof(byteIndex));
        return GetBytes(new ReadOnlySpan<char>(chars, charIndex, charCount), bytes.AsSpan(byteIndex));
    }

    public override int GetBytes(string s, int charIndex, int charCount, byte[] bytes, int byteIndex)
    {
        ArgumentNullException.ThrowIfNull(s);
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentOutOfRangeException.ThrowIfGreaterThan((uint)byteIndex, (uint)bytes.Length, nameof(byteIndex));
        return GetBytes(s.AsSpan(charIndex, charCount), bytes.AsSpan(byteIndex));
    }

    public override unsafe int GetBytes(char* chars, int charCount, byte* bytes, int byteCount)
    {
        ArgumentOutOfRangeException.ThrowIfNegative(charCount);
        ArgumentOutOfRangeException.ThrowIfNegative(byteCount);
        return GetBytes(new ReadOnlySpan<char>(chars, charCount), new Span<byte>(bytes, byteCount));
    }

    public override int GetBytes(ReadOnlySpan<char> chars, Span<byte> bytes)
    {
        if (HasDefaultFallback)
        {
            // The native way back writes the code page's default character for a code unit
            // without a byte, which is what the default fallback asks for.
            if (bytes.Length < chars.Length)
            {
                throw TooSmall(nameof(bytes));
            }
            converter.ConvertToVersion6Into(chars, bytes, out _, out _);
            return chars.Length;
        }
        return Encode(chars, bytes, countOnly: false);
    }

    public override bool Equals(object? value) =>
        value is Version6Encoding other && ReferenceEquals(converter, other.converter)
        && EncoderFallback.Equals(other.EncoderFallback) && DecoderFallback.Equals(other.DecoderFallback);

    public override int GetHashCode() => HashCode.Combine(converter, EncoderFallback, DecoderFallback);

    private bool HasDefaultFallback => EncoderFallback is EncoderReplacementFallback { DefaultString: "?" };

    // Converts back through the encoder fallback, which decides what stands for each code unit
    // that has no byte; with countOnly, counts the bytes without writing them.
    private int Encode(ReadOnlySpan<char> chars, Span<byte> bytes, bool countOnly)
    {
        EncoderFallbackBuffer fallback = EncoderFallback.CreateFallbackBuffer();
        Span<byte> scratch = stackalloc byte[LargestWindow];
        Span<byte> replacementByte = stackalloc byte[1];
        int written = 0;
        int position = 0;
        int window = FirstWindow;
        while (position < chars.Length)
        {
            ReadOnlySpan<char> part = chars.Slice(position, Math.Min(window, chars.Length - position));
            converter.ConvertToVersion6Into(part, scratch, out int unrepresentable, out int first);
            if (unrepresentable == 0)
            {
                Append(scratch[..part.Length], bytes, ref written, countOnly);
                position += part.Length;
                window = Math.Min(window * 2, LargestWindow);
                continue;
            }
            Append(scratch[..first], bytes, ref written, countOnly);
            position += first;
            fallback.Fallback(chars[position], position);
            while (fallback.Remaining > 0)
            {
                char replacement = fallback.GetNextChar();
                converter.ConvertToVersion6Into(new ReadOnlySpan<char>(in replacement), replacementByte, out int replacementUnrepresentable, out _);
                if (replacementUnrepresentable != 0)
                {
                    throw new ArgumentException($"The encoder fallback's replacement U+{(int)replacement:X4} has no byte in this encoding either.");
                }
                Append(replacementByte, bytes, ref written, countOnly);
            }
            position++;
            if (unrepresentable == 1)
            {
                // Every code unit after the one that fell back has its byte already.
                ReadOnlySpan<byte> rest = scratch[(first + 1)..part.Length];
                Append(rest, bytes, ref written, countOnly);
                position += rest.Length;
            }
            else
            {
                window = FirstWindow;
            }
        }
        return written;
    }

    private static void Append(ReadOnlySpan<byte> part, Span<byte> bytes, ref int written, bool countOnly)
    {
        if (!countOnly)
        {
            if (!part.TryCopyTo(bytes[written..]))
            {
                throw TooSmall(nameof(bytes));
            }
        }
        written = checked(written + part.Length);
    }

    private static ArgumentException TooSmall(string parameter) =>
        new("The output buffer is too small for the encoded bytes.", parameter);
}
