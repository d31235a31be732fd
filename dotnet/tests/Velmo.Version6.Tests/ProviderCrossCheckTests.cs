using System.Text;

namespace Velmo.Version6.Tests;

// An independent check of the code page tables: .NET's CodePagesEncodingProvider carries tables
// derived from Windows. For every code page that both support, each byte must decode alike (with
// an empty mapping file) and each code unit 0-65535 must convert back alike, where the provider
// converts without best-fit substitutes.
public sealed class ProviderCrossCheckTests
{
    // Where the provider and our tables differ, each weighed against the Windows-derived sources
    // of our tables (codepage/data/README.md). Our data stays as it is on the word of one source.
    private static readonly HashSet<string> KnownDifferences =
    [
        // 875: Windows maps six unassigned bytes to U+001A (SUB), as Microsoft's table at
        // unicode.org, the Windows 2000 dump and libwine's c_875.nls all say; the provider
        // reports them as undefined. Ours is Windows' behaviour.
        "875 byte 0xDC: ours U+001A, provider undefined",
        "875 byte 0xE1: ours U+001A, provider undefined",
        "875 byte 0xEC: ours U+001A, provider undefined",
        "875 byte 0xED: ours U+001A, provider undefined",
        "875 byte 0xFC: ours U+001A, provider undefined",
        "875 byte 0xFD: ours U+001A, provider undefined",
        // 29001 (Europa 3): byte 0x01 is U+0001 in the table read from Windows 7, U+0386 (Greek
        // capital alpha with tonos, which the Windows 7 table lacks altogether; 0x02-0x06 are the
        // other capitals with tonos) in the provider's. No second Windows source for this page is
        // at hand to decide; the table read from Windows stays.
        "29001 byte 0x01: ours U+0001, provider U+0386",
        "29001 U+0001: ours 0x01, provider none",
        "29001 U+0386: ours none, provider 0x01",
    ];

    private static IEnumerable<int> CodePagesBothSupport()
    {
        foreach (string line in File.ReadLines(Path.Combine(Repository.CodePageData, "INDEX.tsv")).Skip(1))
        {
            int codePage = int.Parse(line.Split('\t')[0]);
            if (CodePagesEncodingProvider.Instance.GetEncoding(codePage) is not null)
            {
                yield return codePage;
            }
        }
    }

    public static TheoryData<int> SharedCodePages() => new(CodePagesBothSupport());

    [Fact]
    public void ProviderSharesMostOfOurCodePages()
    {
        // Guards the check itself against a provider that no longer answers.
        int shared = CodePagesBothSupport().Count();
        Assert.True(shared >= 60, $"only {shared} shared code pages");
    }

    [Theory]
    [MemberData(nameof(SharedCodePages))]
    public void TablesAgreeWithTheProvider(int codePage)
    {
        using var folder = new Version6Folder();
        folder.WriteMapping("xx", "");
        using var converter = new Version6ToWideCharConverter();
        Assert.True(converter.Init(folder.Path, "xx", codePage), converter.LastInitErrorMessage);

        var differences = new List<string>();

        // Byte to code unit: the provider reports a byte it has no character for as undefined.
        Encoding decoding = CodePagesEncodingProvider.Instance.GetEncoding(codePage, EncoderFallback.ExceptionFallback, DecoderFallback.ExceptionFallback)!;
        string? ours = null;
        Assert.True(converter.Convert(Bytes.All, ref ours));
        for (int value = 0; value < 256; value++)
        {
            string theirs;
            try
            {
                theirs = decoding.GetString([(byte)value]);
            }
            catch (DecoderFallbackException)
            {
                theirs = "undefined";
            }
            string our = $"U+{(int)ours[value]:X4}";
            string their = theirs.Length == 1 ? $"U+{(int)theirs[0]:X4}" : theirs;
            if (our != their)
            {
                differences.Add($"{codePage} byte 0x{value:X2}: ours {our}, provider {their}");
            }
        }

        // Code unit to byte. An empty replacement takes no best-fit substitute, as the exception
        // fallback does, but costs no exception per character: a code unit the provider cannot
        // encode gives no byte.
        Encoding encoding = CodePagesEncodingProvider.Instance.GetEncoding(codePage, new EncoderReplacementFallback(""), DecoderFallback.ExceptionFallback)!;
        Span<byte> ourByte = stackalloc byte[1];
        Span<byte> theirBytes = stackalloc byte[4];
        for (int unit = 0; unit <= 0xFFFF; unit++)
        {
            char c = (char)unit;
            Assert.True(converter.ConvertToVersion6(new ReadOnlySpan<char>(in c), ourByte, out int unrepresentable, out _));
            int theirCount = encoding.GetBytes(new ReadOnlySpan<char>(in c), theirBytes);
            string our = unrepresentable == 0 ? $"0x{ourByte[0]:X2}" : "none";
            string their = theirCount == 1 ? $"0x{theirBytes[0]:X2}" : "none";
            if (our != their)
            {
                differences.Add($"{codePage} U+{unit:X4}: ours {our}, provider {their}");
            }
        }

        string[] unexplained = differences.Where(difference => !KnownDifferences.Contains(difference)).ToArray();
        Assert.True(unexplained.Length == 0, "differences from the provider:\n" + string.Join("\n", unexplained));
    }
}
