using System.Text;

namespace Velmo.Version6;

/// <summary>
/// The decoder of a <see cref="Version6Encoding"/>. Every byte is a character of its own, so it
/// keeps no state between calls and <c>flush</c> changes nothing.
/// </summary>
internal sealed class Version6Decoder(Version6Encoding encoding) : Decoder
{
    public override int GetCharCount(byte[] bytes, int index, int count) => encoding.GetCharCount(bytes, index, count);

    public override unsafe int GetCharCount(byte* bytes, int count, bool flush) => encoding.GetCharCount(bytes, count);

    public override int GetCharCount(ReadOnlySpan<byte> bytes, bool flush) => bytes.Length;

    public override int GetChars(byte[] bytes, int byteIndex, int byteCount, char[] chars, int charIndex) =>
        encoding.GetChars(bytes, byteIndex, byteCount, chars, charIndex);

    public override unsafe int GetChars(byte* bytes, int byteCount, char* chars, int charCount, bool flush) =>
        encoding.GetChars(bytes, byteCount, chars, charCount);

    public override int GetChars(ReadOnlySpan<byte> bytes, Span<char> chars, bool flush) => encoding.GetChars(bytes, chars);

    public override void Convert(byte[] bytes, int byteIndex, int byteCount, char[] chars, int charIndex, int charCount, bool flush,
                                 out int bytesUsed, out int charsUsed, out bool completed)
    {
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentChecks.CheckNotNegative(byteIndex, byteCount);
        ArgumentChecks.CheckNotNegative(charIndex, charCount);
        ArgumentChecks.CheckWithin(bytes.Length, byteIndex, byteCount, nameof(bytes));
        ArgumentChecks.CheckWithin(chars.Length, charIndex, charCount, nameof(chars));
        Convert(bytes.AsSpan(byteIndex, byteCount), chars.AsSpan(charIndex, charCount), flush,
                out bytesUsed, out charsUsed, out completed);
    }

    public override unsafe void Convert(byte* bytes, int byteCount, char* chars, int charCount, bool flush,
                                        out int bytesUsed, out int charsUsed, out bool completed)
    {
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentOutOfRangeException.ThrowIfNegative(byteCount);
        ArgumentOutOfRangeException.ThrowIfNegative(charCount);
        Convert(new ReadOnlySpan<byte>(bytes, byteCount), new Span<char>(chars, charCount), flush,
                out bytesUsed, out charsUsed, out completed);
    }

    // Converts as many bytes as there is room for; only an empty output for some input throws,
    // as a caller could not make progress with it.
    public override void Convert(ReadOnlySpan<byte> bytes, Span<char> chars, bool flush,
                                 out int bytesUsed, out int charsUsed, out bool completed)
    {
        int count = Math.Min(bytes.Length, chars.Length);
        if (count == 0 && !bytes.IsEmpty)
        {
            throw new ArgumentException("The output char buffer is too small for the decoded characters.", nameof(chars));
        }
        encoding.GetChars(bytes[..count], chars);
        bytesUsed = charsUsed = count;
        completed = count == bytes.Length;
    }
}
