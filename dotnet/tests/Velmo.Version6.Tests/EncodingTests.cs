using System.Text;

namespace Velmo.Version6.Tests;

// The converter as a System.Text.Encoding: decoding is Convert, encoding the way back, with the
// encoder fallback deciding about characters that have no byte.
public sealed class EncodingTests : IDisposable
{
    private readonly Version6ToWideCharConverter converter = SampleFile.NewReadyConverter();
    private readonly Encoding encoding;

    public EncodingTests() => encoding = converter.CreateEncoding();

    public void Dispose() => converter.Dispose();

    [Fact]
    public void DecodingIsConvert()
    {
        string converted = converter.ConvertOrFail(Bytes.All);
        Assert.Equal(converted, encoding.GetString(Bytes.All));
        Assert.Equal(converted.Substring(10, 100), encoding.GetString(Bytes.All, 10, 100));
        Assert.Equal(converted.ToCharArray(), encoding.GetChars(Bytes.All));
        Assert.Equal(256, encoding.GetCharCount(Bytes.All));
        Assert.Equal("", encoding.GetString([]));
    }

    [Fact]
    public void EncodingIsTheWayBack()
    {
        Assert.Equal(SampleFile.Bytes, encoding.GetBytes(SampleFile.Text));
        Assert.Equal(SampleFile.Bytes.Length, encoding.GetByteCount(SampleFile.Text));
    }

    [Fact]
    public void DefaultFallbackWritesTheCodePagesDefaultCharacter()
    {
        Assert.IsType<EncoderReplacementFallback>(encoding.EncoderFallback);
        Assert.Equal("a?b??"u8.ToArray(), encoding.GetBytes("a\u0416b\ud83d\ude00"));
        Assert.Equal(5, encoding.GetByteCount("a\u0416b\ud83d\ude00"));
    }

    [Fact]
    public void ExceptionFallbackNamesTheCharacterAndItsIndex()
    {
        Encoding strict = converter.CreateEncoding(EncoderFallback.ExceptionFallback);
        var error = Assert.Throws<EncoderFallbackException>(() => strict.GetBytes("K\u00fcrze \u0416 und \u4e00"));
        Assert.Equal('\u0416', error.CharUnknown);
        Assert.Equal(6, error.Index);
        Assert.Throws<EncoderFallbackException>(() => strict.GetByteCount("\u4e00"));
        // Text that has a byte for every character passes.
        Assert.Equal(SampleFile.Bytes, strict.GetBytes(SampleFile.Text));
    }

    [Theory]
    [InlineData("", "ab")]
    [InlineData("<?>", "a<?><?>b")]
    public void OtherReplacementFallbacksAreHonoured(string replacement, string expected)
    {
        Encoding replacing = converter.CreateEncoding(new EncoderReplacementFallback(replacement));
        const string text = "a\u0416\u4e00b";
        Assert.Equal(Encoding.ASCII.GetBytes(expected), replacing.GetBytes(text));
        Assert.Equal(expected.Length, replacing.GetByteCount(text));
    }

    [Fact]
    public void ManyCharactersWithoutAByteInALongText()
    {
        Encoding replacing = converter.CreateEncoding(new EncoderReplacementFallback("_"));
        var text = new StringBuilder();
        var expected = new StringBuilder();
        for (int i = 0; i < 20_000; i++)
        {
            // Runs of every length from 0 to 40 between the characters without a byte.
            string run = new('x', i % 41);
            text.Append(run).Append('\u0416');
            expected.Append(run).Append('_');
        }
        Assert.Equal(Encoding.ASCII.GetBytes(expected.ToString()), replacing.GetBytes(text.ToString()));
        Assert.Equal(expected.Length, replacing.GetByteCount(text.ToString()));
    }

    [Fact]
    public void ReplacementWithoutAByteIsAnError()
    {
        Encoding replacing = converter.CreateEncoding(new EncoderReplacementFallback("\u4e00"));
        Assert.Throws<ArgumentException>(() => replacing.GetBytes("\u0416"));
    }

    [Fact]
    public void TooSmallOutputBuffersThrow()
    {
        Assert.Throws<ArgumentException>(() => encoding.GetBytes("abc", new byte[2]));
        Assert.Throws<ArgumentException>(() => encoding.GetChars([1, 2, 3], new char[2]));
        Assert.False(encoding.TryGetBytes("abc", new byte[2], out _));
    }

    [Fact]
    public void ReportsItselfAsASingleByteEncoding()
    {
        Assert.True(encoding.IsSingleByte);
        Assert.Empty(encoding.GetPreamble());
        Assert.True(encoding.Preamble.IsEmpty);
        Assert.Equal(850, encoding.CodePage);
        Assert.Equal(11, encoding.GetMaxByteCount(10));
        Assert.Equal(10, encoding.GetMaxCharCount(10));
        Assert.Equal(33, converter.CreateEncoding(new EncoderReplacementFallback("<?>")).GetMaxByteCount(10));
        Assert.Throws<ArgumentOutOfRangeException>(() => encoding.GetMaxByteCount(-1));
        Assert.Throws<ArgumentOutOfRangeException>(() => encoding.GetMaxByteCount(int.MaxValue));
    }

    [Fact]
    public void EqualOnlyToEncodingsOfTheSameConverterAndFallbacks()
    {
        Assert.Equal(encoding, converter.CreateEncoding());
        Assert.Equal(encoding.GetHashCode(), converter.CreateEncoding().GetHashCode());
        Assert.NotEqual(encoding, converter.CreateEncoding(EncoderFallback.ExceptionFallback));
        Assert.NotEqual(encoding, Encoding.Latin1);
        using var other = SampleFile.NewReadyConverter();
        Assert.NotEqual(encoding, other.CreateEncoding());
    }

    [Fact]
    public void CloneTakesAnotherFallback()
    {
        var clone = (Encoding)encoding.Clone();
        clone.EncoderFallback = EncoderFallback.ExceptionFallback;
        Assert.Throws<EncoderFallbackException>(() => clone.GetBytes("\u0416"));
        Assert.Equal("?"u8.ToArray(), encoding.GetBytes("\u0416"));
    }

    [Theory]
    [InlineData(1)]
    [InlineData(3)]
    [InlineData(7)]
    [InlineData(128)]
    [InlineData(4096)]
    public void StreamReaderAndWriterRoundTripWithOddBufferSizes(int bufferSize)
    {
        string text;
        using (var reader = new StreamReader(new MemoryStream(SampleFile.Bytes), encoding, detectEncodingFromByteOrderMarks: false, bufferSize))
        {
            text = reader.ReadToEnd();
        }
        Assert.Equal(SampleFile.Text, text);

        var written = new MemoryStream();
        using (var writer = new StreamWriter(written, encoding, bufferSize))
        {
            // Pieces of odd lengths, so that the writer's buffer boundaries fall everywhere.
            for (int position = 0, length = 1; position < text.Length; position += length, length = length % 13 + 1)
            {
                writer.Write(text.AsSpan(position, Math.Min(length, text.Length - position)));
            }
        }
        Assert.Equal(SampleFile.Bytes, written.ToArray());
    }

    [Fact]
    public void StreamWriterWithExceptionFallbackThrowsOnACharacterWithoutAByte()
    {
        Encoding strict = converter.CreateEncoding(EncoderFallback.ExceptionFallback);
        // Not disposed: its Dispose would flush, and throw, once more.
        var writer = new StreamWriter(new MemoryStream(), strict);
        writer.Write("abc\u0416");
        Assert.Throws<EncoderFallbackException>(() => writer.Flush());
    }

    [Fact]
    public void DecoderAndEncoderOverSplitInput()
    {
        Decoder decoder = encoding.GetDecoder();
        Encoder encoder = encoding.GetEncoder();
        var chars = new char[SampleFile.Bytes.Length];
        var bytes = new byte[SampleFile.Bytes.Length];
        int charCount = 0;
        int byteCount = 0;
        for (int position = 0, length = 1; position < SampleFile.Bytes.Length; position += length, length = length % 17 + 1)
        {
            int take = Math.Min(length, SampleFile.Bytes.Length - position);
            charCount += decoder.GetChars(SampleFile.Bytes, position, take, chars, charCount, flush: false);
            byteCount += encoder.GetBytes(SampleFile.Text.ToCharArray(), position, take, bytes, byteCount, flush: false);
        }
        Assert.Equal(SampleFile.Text, new string(chars, 0, charCount));
        Assert.Equal(SampleFile.Bytes, bytes[..byteCount]);
    }

    // A mapping file whose entries form a surrogate pair (bytes 0xF0 and 0xF1 give U+1F600) and a
    // lone high half (0xF2): the decoder's pieces, cut in three anywhere (between the halves of a
    // pair too, into empty pieces), join to the whole conversion.
    [Fact]
    public void DecoderOverInputCutAnywhereEqualsTheWhole()
    {
        using var folder = new Version6Folder();
        folder.WriteMapping("xx", "240\t55357\r\n241\t56832\r\n242\t55356\r\n");
        using var pairs = new Version6ToWideCharConverter();
        Assert.True(pairs.Init(folder.Path, "xx", 850), pairs.LastInitErrorMessage);
        Encoding pairsEncoding = pairs.CreateEncoding();
        byte[] text = [(byte)'a', 0xF0, 0xF1, 0xF2, 0xF0, 0xF1, (byte)'b', 0xF2];
        string whole = pairs.ConvertOrFail(text);
        for (int first = 0; first <= text.Length; first++)
        {
            for (int second = first; second <= text.Length; second++)
            {
                Decoder decoder = pairsEncoding.GetDecoder();
                var chars = new char[text.Length];
                int count = decoder.GetChars(text, 0, first, chars, 0, flush: false);
                count += decoder.GetChars(text, first, second - first, chars, count, flush: false);
                count += decoder.GetChars(text, second, text.Length - second, chars, count, flush: true);
                Assert.Equal(whole, new string(chars, 0, count));
            }
        }
    }

    [Fact]
    public void FileReadAllTextAndWriteAllText()
    {
        using var folder = new Version6Folder();
        string file = Path.Combine(folder.Path, "kunden.dat");
        File.WriteAllText(file, SampleFile.Text, encoding);
        Assert.Equal(SampleFile.Bytes, File.ReadAllBytes(file));
        Assert.Equal(SampleFile.Text, File.ReadAllText(file, encoding));
    }

    [Fact]
    public void NotReadyObjectHasNoEncoding()
    {
        using var empty = new Version6ToWideCharConverter();
        Assert.Throws<InvalidOperationException>(() => empty.CreateEncoding());
    }

    [Fact]
    public void EncodingOfADisposedConverterKeepsWorking()
    {
        var own = SampleFile.NewReadyConverter();
        Encoding ownEncoding = own.CreateEncoding();
        Assert.Equal("\u00a7", ownEncoding.GetString([21]));
        own.Dispose();
        Assert.Equal("\u00a7", ownEncoding.GetString([21]));
        Assert.Equal([21], ownEncoding.GetBytes("\u00a7"));
        // The object itself is Empty again.
        Assert.Throws<InvalidOperationException>(() => own.CreateEncoding());
    }
}
