using System.Text;

namespace Velmo.Version6.Tests;

// An independent check of the code page tables: .NET's CodePagesEncodingProvider carries tables
// derived from Windows. For every code page that both support, each byte must decode alike (with
// an empty mapping file) and each code unit 0-65535 must convert back alike, where the provider
// converts without best-fit substitutes.
public sealed class ProviderCrossCheckTests
{
    // Where the provider and our tables differ, each weighed against the Windows-derived sources
    // of our tables (codepage/data/README.md) and libwine's c_<cp>.nls, whose explicit
    // code unit -> byte table shows what Windows' way back gives. Our data stays as it is on the
    // word of one source.

    // Bytes the provider leaves undefined that Windows maps.
    private static readonly Dictionary<int, int[]> UndefinedInProvider = new()
    {
        // To U+001A (SUB): Microsoft's table at unicode.org, the Windows 2000 dump and libwine
        // agree with ours.
        [875] = [0xDC, 0xE1, 0xEC, 0xED, 0xFC, 0xFD],
        // Bytes the Windows 2000 dump leaves out too; libwine gives them (second places of
        // characters that other bytes have), and our tables take them from there.
        [10005] = [0xCB],
        [10021] = [0x7F, .. ByteRange(0x83, 0x8C), 0x8F, 0x90, .. ByteRange(0x92, 0x9C), 0x9F, .. ByteRange(0xFC, 0xFF)],
    };

    private static readonly HashSet<string> KnownDifferences =
    [
        // 29001 (Europa 3): byte 0x01 is U+0001 in the table read from Windows 7, U+0386 (Greek
        // capital alpha with tonos, which the Windows 7 table lacks altogether; 0x02-0x06 are the
        // other capitals with tonos) in the provider's. No second Windows source for this page is
        // at hand to decide; the table read from Windows stays.
        "29001 byte 0x01: ours U+0001, provider U+0386",
        "29001 U+0001: ours 0x01, provider none",
        "29001 U+0386: ours none, provider 0x01",
        // 10005: U+05B8 has two bytes; libwine's way back gives 0xCB, as ours does.
        "10005 U+05B8: ours 0xCB, provider 0xDE",
    ];

    private static int[] ByteRange(int first, int last) => Enumerable.Range(first, last - first + 1).ToArray();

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
        string ours = converter.ConvertOrFail(Bytes.All);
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
            bool knownUndefined = theirs == "undefined" && UndefinedInProvider.TryGetValue(codePage, out int[]? known) && known.Contains(value);
            if (our != their && !knownUndefined)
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
