using System.Text;

namespace Velmo.Version6;

/// <summary>
/// The encoder of a <see cref="Version6Encoding"/>: converts text back to Version 6 bytes across
/// calls. Its one piece of state is a high surrogate without a byte that ended a call without
/// flush: it falls back in the next call, as a pair with that call's first character when that
/// is a low surrogate.
/// </summary>
internal sealed class Version6Encoder : Encoder
{
    private readonly Version6Encoding encoding;
    private char heldHighSurrogate;

    public Version6Encoder(Version6Encoding encoding)
    {
        this.encoding = encoding;
        Fallback = encoding.EncoderFallback;
    }

    public override void Reset()
    {
        heldHighSurrogate = '\0';
        FallbackBuffer.Reset();
    }

    public override int GetByteCount(char[] chars, int index, int count, bool flush)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentChecks.CheckPart(chars.Length, index, count, nameof(chars));
        return GetByteCount(chars.AsSpan(index, count), flush);
    }

    public override unsafe int GetByteCount(char* chars, int count, bool flush)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentOutOfRangeException.ThrowIfNegative(count);
        return GetByteCount(new ReadOnlySpan<char>(chars, count), flush);
    }

    // Counts what GetBytes would write, without changing the state.
    public override int GetByteCount(ReadOnlySpan<char> chars, bool flush)
    {
        char held = heldHighSurrogate;
        return encoding.Encode(chars, Span<byte>.Empty, countOnly: true, Fallback ?? encoding.EncoderFallback, FallbackBuffer, ref held, flush, out _, out _);
    }

    public override int GetBytes(char[] chars, int charIndex, int charCount, byte[] bytes, int byteIndex, bool flush)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentChecks.CheckPart(chars.Length, charIndex, charCount, nameof(chars));
        ArgumentChecks.CheckOutputIndex(bytes.Length, byteIndex);
        return GetBytes(chars.AsSpan(charIndex, charCount), bytes.AsSpan(byteIndex), flush);
    }

    public override unsafe int GetBytes(char* chars, int charCount, byte* bytes, int byteCount, bool flush)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentOutOfRangeException.ThrowIfNegative(charCount);
        ArgumentOutOfRangeException.ThrowIfNegative(byteCount);
        return GetBytes(new ReadOnlySpan<char>(chars, charCount), new Span<byte>(bytes, byteCount), flush);
    }

    public override int GetBytes(ReadOnlySpan<char> chars, Span<byte> bytes, bool flush) =>
        Encode(chars, bytes, flush, throwWhenFull: true, out _);

    public override void Convert(char[] chars, int charIndex, int charCount, byte[] bytes, int byteIndex, int byteCount, bool flush,
                                 out int charsUsed, out int bytesUsed, out bool completed)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentChecks.CheckNotNegative(charIndex, charCount);
        ArgumentChecks.CheckNotNegative(byteIndex, byteCount);
        ArgumentChecks.CheckWithin(chars.Length, charIndex, charCount, nameof(chars));
        ArgumentChecks.CheckWithin(bytes.Length, byteIndex, byteCount, nameof(bytes));
        Convert(chars.AsSpan(charIndex, charCount), bytes.AsSpan(byteIndex, byteCount), flush,
                out charsUsed, out bytesUsed, out completed);
    }

    public override unsafe void Convert(char* chars, int charCount, byte* bytes, int byteCount, bool flush,
                                        out int charsUsed, out int bytesUsed, out bool completed)
    {
        ArgumentNullException.ThrowIfNull(chars);
        ArgumentNullException.ThrowIfNull(bytes);
        ArgumentOutOfRangeException.ThrowIfNegative(charCount);
        ArgumentOutOfRangeException.ThrowIfNegative(byteCount);
        Convert(new ReadOnlySpan<char>(chars, charCount), new Span<byte>(bytes, byteCount), flush,
                out charsUsed, out bytesUsed, out completed);
    }

    // Converts as much as fits.
    public override void Convert(ReadOnlySpan<char> chars, Span<byte> bytes, bool flush,
                                 out int charsUsed, out int bytesUsed, out bool completed)
    {
        bytesUsed = Encode(chars, bytes, flush, throwWhenFull: false, out charsUsed);
        completed = charsUsed == chars.Length && (!flush || heldHighSurrogate == '\0');
    }

    // Encodes from the encoder's state. It throws when the output is full and throwWhenFull, or
    // when not even the first character fits, a held surrogate included (a caller could not make
    // progress with that buffer); a call that throws leaves the state as it was, so that it can
    // be repeated with a larger buffer.
    private int Encode(ReadOnlySpan<char> chars, Span<byte> bytes, bool flush, bool throwWhenFull, out int charsUsed)
    {
        char held = heldHighSurrogate;
        int written = encoding.Encode(chars, bytes, countOnly: false, Fallback ?? encoding.EncoderFallback, FallbackBuffer, ref held, flush, out charsUsed, out bool full);
        if (full && (throwWhenFull || (charsUsed == 0 && written == 0)))
        {
            throw Version6Encoding.OutputTooSmall(nameof(bytes));
        }
        heldHighSurrogate = held;
        return written;
    }
}
