using System.Text;

namespace Velmo.Version6.Tests;

/// <summary>Code page detection through the native library: the table of texts the Python tests share, and the answers without a guess.</summary>
public sealed class DetectionTests : IDisposable
{
    private readonly Version6Folder folder = new();

    public DetectionTests() => folder.WriteMapping("plain", "");

    public void Dispose() => folder.Dispose();

    /// <summary>tests/detection/cases.tsv: code page, language and text per line (after the family).</summary>
    private static readonly (int CodePage, string Language, string Text)[] TableOfCases =
        File.ReadAllLines(Path.Combine(Repository.Root, "detection", "cases.tsv"), Encoding.UTF8)
            .Where(line => line.Length > 0 && !line.StartsWith('#'))
            .Select(line => line.Split('\t'))
            .Select(fields => (int.Parse(fields[1]), fields[2], fields[3]))
            .ToArray();

    public static TheoryData<int, string, string> Cases() => new(TableOfCases);

    /// <summary>A converter that reads the code page as it is (a mapping file without lines).</summary>
    private Version6ToWideCharConverter Page(int codePage)
    {
        var converter = new Version6ToWideCharConverter();
        Assert.True(converter.Init(folder.Path, "plain", codePage), converter.LastInitErrorMessage);
        return converter;
    }

    private byte[] Encode(string text, int codePage)
    {
        using Version6ToWideCharConverter converter = Page(codePage);
        return converter.CreateEncoding(EncoderFallback.ExceptionFallback).GetBytes(text);
    }

    [Theory]
    [MemberData(nameof(Cases))]
    public void EachFamilyAndLanguageIsReadBack(int codePage, string language, string text)
    {
        byte[] bytes = Encode(text, codePage);
        CodePageDetection found = Version6CodePageDetector.Detect(bytes);

        Assert.Equal(CodePageDetectionOutcome.Detected, found.Outcome);
        DetectedCodePage best = found.Candidates[0];
        using (Version6ToWideCharConverter reader = Page(best.CodePage))
        {
            Assert.Equal(text, reader.ConvertOrFail(bytes));
        }
        Assert.Equal(language, best.Language);
        // Every page that reads the text right reads it alike, and shares the best's confidence.
        Assert.Contains(new DetectedCodePage(codePage, best.Confidence, language), found.Candidates);
        double[] confidences = found.Candidates.Select(candidate => candidate.Confidence).ToArray();
        Assert.Equal(confidences.OrderDescending(), confidences);
        Assert.All(confidences, confidence => Assert.InRange(confidence, 0.0, 1.0));
    }

    private static readonly Dictionary<string, (byte[] Bytes, CodePageDetectionOutcome Outcome)> WithoutGuess = new()
    {
        ["empty"] = ([], CodePageDetectionOutcome.NoEvidence),
        ["ASCII"] = (Encoding.ASCII.GetBytes(string.Concat(Enumerable.Repeat("Plain ASCII text, line after line.\r\n", 20))), CodePageDetectionOutcome.NoEvidence),
        ["random bytes"] = (RandomBytes(4096), CodePageDetectionOutcome.NotText),
        ["every byte"] = ([.. Bytes.All, .. Bytes.All, .. Bytes.All, .. Bytes.All], CodePageDetectionOutcome.NotText),
        ["UTF-16"] = (Encoding.Unicode.GetBytes("Die Größe der Übersetzung hängt davon ab, wie viele Wörter übrig bleiben."), CodePageDetectionOutcome.NotText),
    };

    public static TheoryData<string> WithoutGuessNames() => new(WithoutGuess.Keys);

    private static byte[] RandomBytes(int count)
    {
        var bytes = new byte[count];
        new Random(7).NextBytes(bytes);
        return bytes;
    }

    [Theory]
    [MemberData(nameof(WithoutGuessNames))]
    public void NoGuessWithoutEvidenceOrForDataThatIsNotText(string name)
    {
        CodePageDetection found = Version6CodePageDetector.Detect(WithoutGuess[name].Bytes);
        Assert.Equal(WithoutGuess[name].Outcome, found.Outcome);
        Assert.Empty(found.Candidates);
    }

    [Fact]
    public void CandidatesAndLanguagesLimitTheAnswer()
    {
        var (codePage, language, text) = TableOfCases.First(row => row.CodePage == 1251);
        byte[] bytes = Encode(text, codePage);

        CodePageDetection found = Version6CodePageDetector.Detect(bytes, [866, 20866, 1251], null);
        Assert.Equal([866, 1251, 20866], found.Candidates.Select(candidate => candidate.CodePage).Order());
        Assert.Equal(1251, found.Candidates[0].CodePage);

        found = Version6CodePageDetector.Detect(bytes, null, ["uk", "bg"]);
        Assert.NotEmpty(found.Candidates);
        Assert.All(found.Candidates, candidate => Assert.Contains(candidate.Language, new[] { "uk", "bg" }));
        Assert.Contains(language, Version6CodePageDetector.Languages);
    }

    private static readonly Dictionary<string, (int[]? CodePages, string[]? Languages, string Message)> BadArguments = new()
    {
        ["unsupported code page"] = ([1252, 932], null, "Code page 932 is not supported."),
        ["no code page"] = ([], null, "The list is empty"),
        ["unknown language"] = (null, ["de", "xx"], "Unknown language 'xx'"),
        ["two languages in one"] = (null, ["de,fr"], "Unknown language 'de,fr'"),
        ["no language"] = (null, [], "The list is empty"),
    };

    public static TheoryData<string> BadArgumentNames() => new(BadArguments.Keys);

    [Theory]
    [MemberData(nameof(BadArgumentNames))]
    public void BadArgumentsAreRefusedNamingTheirParameter(string name)
    {
        var (codePages, languages, message) = BadArguments[name];
        ArgumentException error = Assert.Throws<ArgumentException>(() => Version6CodePageDetector.Detect([0xE4], codePages, languages));
        Assert.StartsWith(message, error.Message);
        Assert.Equal(codePages == null ? "languages" : "codePages", error.ParamName);
    }
}
