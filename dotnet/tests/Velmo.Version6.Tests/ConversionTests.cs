using System.Text;

namespace Velmo.Version6.Tests;

// The conversions of a Ready object: the bundled sample, the span forms, UTF-8 and the way back.
public sealed class ConversionTests : IDisposable
{
    private readonly Version6ToWideCharConverter converter = SampleFile.NewReadyConverter();

    public void Dispose() => converter.Dispose();

    [Fact]
    public void SampleConvertsToTheExpectedText()
    {
        Assert.Equal(SampleFile.Text, converter.ConvertOrFail(SampleFile.Bytes));
    }

    [Fact]
    public void EveryByteBecomesOneCodeUnit()
    {
        string converted = converter.ConvertOrFail(Bytes.All);
        Assert.Equal(256, converted.Length);
        // The sample's mapping file: 21 -> section sign, 158 -> low double quote, 159 -> left
        // double quote, 213 -> euro sign; the rest as code page 850 has them.
        Assert.Equal('\u00a7', converted[21]);
        Assert.Equal('\u201e', converted[158]);
        Assert.Equal('\u201c', converted[159]);
        Assert.Equal('\u20ac', converted[213]);
        Assert.Equal('\u00fc', converted[0x81]);
        Assert.Equal('\u00a0', converted[0xff]);
    }

    [Fact]
    public void StringFormOfASpan()
    {
        Assert.Equal(SampleFile.Text, converter.Convert(SampleFile.Bytes.AsSpan()));
        Assert.Equal(SampleFile.Text[3..10], converter.Convert(SampleFile.Bytes.AsSpan(3, 7)));
        Assert.Equal("", converter.Convert(ReadOnlySpan<byte>.Empty));
        using var empty = new Version6ToWideCharConverter();
        Assert.Throws<InvalidOperationException>(() => empty.Convert(SampleFile.Bytes.AsSpan()));
    }

    [Fact]
    public void ConversionTableIsWhatEachByteConvertsTo()
    {
        IReadOnlyList<char> table = converter.ConversionTable;
        Assert.Equal(converter.ConvertOrFail(Bytes.All), new string(table.ToArray()));
        Assert.Same(table, converter.ConversionTable);
        Assert.Throws<NotSupportedException>(() => ((IList<char>)table)[21] = 'x');

        using var other = SampleFile.NewReadyConverter();
        other.Dispose();
        Assert.Empty(other.ConversionTable);
        Assert.Empty(new Version6ToWideCharConverter().ConversionTable);
    }

    [Fact]
    public void SpanFormWritesExactlyTheSourceLength()
    {
        char[] destination = new char[SampleFile.Bytes.Length + 2];
        destination[^2] = 'x';
        destination[^1] = 'y';
        Assert.True(converter.Convert(SampleFile.Bytes, destination));
        Assert.Equal(SampleFile.Text, new string(destination, 0, SampleFile.Bytes.Length));
        Assert.Equal("xy", new string(destination, SampleFile.Bytes.Length, 2));
    }

    [Fact]
    public void SpanFormWithATooShortDestinationWritesNothing()
    {
        char[] destination = "......".ToCharArray();
        Assert.False(converter.Convert(SampleFile.Bytes.AsSpan(0, 7), destination));
        Assert.Equal("......", new string(destination));
        Assert.True(converter.Convert(ReadOnlySpan<byte>.Empty, Span<char>.Empty));
    }

    public static TheoryData<int> EveryCodePage() =>
        new(File.ReadLines(Path.Combine(Repository.CodePageData, "INDEX.tsv")).Skip(1).Select(line => int.Parse(line.Split('\t')[0])));

    // Inputs of a few dozen bytes are converted in managed code through the table, longer ones
    // by the native library: on every code page, with a mapping file's changes (a lone
    // surrogate among them), pieces of every length from 1 to 100 bytes, cut from text that
    // holds every byte value, must convert as the whole does.
    [Theory]
    [MemberData(nameof(EveryCodePage))]
    public void ShortPiecesConvertAsTheWholeOnEveryCodePage(int codePage)
    {
        using var folder = new Version6Folder();
        folder.WriteMapping("xx", "0\t65\n21\t167\n200\t55296\n255\t8364\n");
        using var paged = new Version6ToWideCharConverter();
        Assert.True(paged.Init(folder.Path, "xx", codePage), paged.LastInitErrorMessage);
        byte[] text = Enumerable.Repeat(Bytes.All, 20).SelectMany(all => all).ToArray();
        new Random(codePage).Shuffle(text);
        string whole = paged.ConvertOrFail(text);
        IReadOnlyList<char> table = paged.ConversionTable;
        Assert.Equal("A\u00a7\ud800\u20ac", new string([table[0], table[21], table[200], table[255]]));
        Assert.Equal(new string(table.ToArray()), paged.ConvertOrFail(Bytes.All));

        char[] piece = new char[100];
        for (int position = 0, length = 1; position < text.Length; position += length, length = length % 100 + 1)
        {
            int used = Math.Min(length, text.Length - position);
            Assert.True(paged.Convert(text.AsSpan(position, used), piece));
            Assert.Equal(whole.AsSpan(position, used), piece.AsSpan(0, used));
        }
    }

    [Fact]
    public void Utf8FormFollowsTheSizeRule()
    {
        byte[] expected = Encoding.UTF8.GetBytes(SampleFile.Text);
        Assert.Equal(expected.Length, converter.ConvertToUtf8(SampleFile.Bytes, Span<byte>.Empty));

        byte[] tooShort = new byte[expected.Length - 1];
        Assert.Equal(expected.Length, converter.ConvertToUtf8(SampleFile.Bytes, tooShort));
        Assert.All(tooShort, value => Assert.Equal(0, value));

        byte[] destination = new byte[SampleFile.Bytes.Length * Version6ToWideCharConverter.MaxUtf8BytesPerByte];
        Assert.Equal(expected.Length, converter.ConvertToUtf8(SampleFile.Bytes, destination));
        Assert.Equal(expected, destination[..expected.Length]);
    }

    [Fact]
    public void Utf8FormRefusesALoneSurrogate()
    {
        using var folder = new Version6Folder();
        folder.WriteMapping("de", "65\t55296\n");
        using var surrogate = new Version6ToWideCharConverter();
        Assert.True(surrogate.Init(folder.Path, "de", 850));
        Assert.Equal(-1, surrogate.ConvertToUtf8([65], new byte[3]));
        // UTF-16 has no such limit.
        Assert.Equal("\ud800", surrogate.ConvertOrFail(65));
    }

    [Fact]
    public void WayBackRestoresTheSample()
    {
        byte[] back = new byte[SampleFile.Text.Length];
        Assert.True(converter.ConvertToVersion6(SampleFile.Text, back, out int unrepresentable, out int first));
        Assert.Equal(SampleFile.Bytes, back);
        Assert.Equal(0, unrepresentable);
        Assert.Equal(-1, first);
    }

    [Fact]
    public void WayBackCountsWhatHadNoByte()
    {
        // U+0416 (Cyrillic Zhe) and U+4E00 have no byte in code page 850; each becomes '?'.
        string text = "ab\u0416c\u4e00";
        byte[] back = new byte[text.Length];
        Assert.True(converter.ConvertToVersion6(text, back, out int unrepresentable, out int first));
        Assert.Equal("ab?c?"u8.ToArray(), back);
        Assert.Equal(2, unrepresentable);
        Assert.Equal(2, first);
    }

    [Fact]
    public void WayBackWithATooShortDestinationWritesNothing()
    {
        byte[] destination = new byte[2];
        Assert.False(converter.ConvertToVersion6("abc", destination, out int unrepresentable, out int first));
        Assert.Equal(new byte[2], destination);
        Assert.Equal(0, unrepresentable);
        Assert.Equal(-1, first);
    }
}
