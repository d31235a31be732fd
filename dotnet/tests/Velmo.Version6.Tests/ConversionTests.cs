using System.Text;

namespace Velmo.Version6.Tests;

// The conversions of a Ready object: the bundled sample, the span forms, UTF-8 and the way back.
public sealed class ConversionTests : IDisposable
{
    private readonly Version6ToWideCharConverter converter = new();

    public ConversionTests()
    {
        Assert.True(converter.Init(Repository.SampleV6, "de", 850), converter.LastInitErrorMessage);
    }

    public void Dispose() => converter.Dispose();

    private static readonly byte[] Sample = File.ReadAllBytes(Repository.SampleData("kunden_de.dat"));
    private static readonly string SampleText = Encoding.UTF8.GetString(File.ReadAllBytes(Repository.SampleData("kunden_de.expected.utf8")));

    [Fact]
    public void SampleConvertsToTheExpectedText()
    {
        string? converted = null;
        Assert.True(converter.Convert(Sample, ref converted));
        Assert.Equal(SampleText, converted);
    }

    [Fact]
    public void EveryByteBecomesOneCodeUnit()
    {
        string? converted = null;
        Assert.True(converter.Convert(Bytes.All, ref converted));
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
    public void SpanFormWritesExactlyTheSourceLength()
    {
        char[] destination = new char[Sample.Length + 2];
        destination[^2] = 'x';
        destination[^1] = 'y';
        Assert.True(converter.Convert(Sample, destination));
        Assert.Equal(SampleText, new string(destination, 0, Sample.Length));
        Assert.Equal("xy", new string(destination, Sample.Length, 2));
    }

    [Fact]
    public void SpanFormWithATooShortDestinationWritesNothing()
    {
        char[] destination = "......".ToCharArray();
        Assert.False(converter.Convert(Sample.AsSpan(0, 7), destination));
        Assert.Equal("......", new string(destination));
        Assert.True(converter.Convert(ReadOnlySpan<byte>.Empty, Span<char>.Empty));
    }

    [Fact]
    public void Utf8FormFollowsTheSizeRule()
    {
        byte[] expected = Encoding.UTF8.GetBytes(SampleText);
        Assert.Equal(expected.Length, converter.ConvertToUtf8(Sample, Span<byte>.Empty));

        byte[] tooShort = new byte[expected.Length - 1];
        Assert.Equal(expected.Length, converter.ConvertToUtf8(Sample, tooShort));
        Assert.All(tooShort, value => Assert.Equal(0, value));

        byte[] destination = new byte[Sample.Length * Version6ToWideCharConverter.MaxUtf8BytesPerByte];
        Assert.Equal(expected.Length, converter.ConvertToUtf8(Sample, destination));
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
        string? converted = null;
        Assert.True(surrogate.Convert([65], ref converted));
        Assert.Equal("\ud800", converted);
    }

    [Fact]
    public void WayBackRestoresTheSample()
    {
        byte[] back = new byte[SampleText.Length];
        Assert.True(converter.ConvertToVersion6(SampleText, back, out int unrepresentable, out int first));
        Assert.Equal(Sample, back);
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
