using System.Text;

namespace Velmo.Version6.Tests;

// The mapping file's name made from .NET strings, what the file does to the table, and why an
// Init failed.
public sealed class InitTests : IDisposable
{
    private readonly Version6Folder folder = new();

    public void Dispose() => folder.Dispose();

    [Theory]
    [InlineData("folder as it is", false, "", "de", "de")]
    [InlineData("folder with backslashes as separators", true, "", "de", "de")]
    [InlineData("folder with a trailing backslash", true, "\\", "de", "de")]
    [InlineData("folder with a trailing slash", false, "/", "de", "de")]
    [InlineData("empty language code", false, "", "", "")]
    [InlineData("null language code", false, "", null, "")]
    [InlineData("language in other case than the file", false, "", "DE", "de")]
    public void FindsTheMappingFile(string what, bool backslashes, string folderSuffix, string? language, string fileLanguage)
    {
        folder.WriteMapping(fileLanguage, "65\t8364\n");
        string path = (backslashes ? folder.Path.Replace('/', '\\') : folder.Path) + folderSuffix;
        using var converter = new Version6ToWideCharConverter();
        Assert.True(converter.Init(path, language, 850), $"{what}: {converter.LastInitErrorMessage}");
        Assert.Equal("\u20ac", converter.ConvertOrFail(65));
    }

    [Theory]
    [InlineData(null)]
    [InlineData("")]
    public void NullOrEmptyFolderNamesFontsAtTheRoot(string? path)
    {
        using var converter = new Version6ToWideCharConverter();
        Assert.False(converter.Init(path, "no-such-language", 850));
        Assert.Equal(InitError.FileNotFound, converter.LastInitError);
        // At the root of the file system; on Windows of the current drive, named with backslashes.
        char separator = Path.DirectorySeparatorChar;
        Assert.Equal($"{separator}FONTS{separator}V6DataToWideChar_no-such-language.ASC", converter.LastInitErrorFile);
    }

    [Theory]
    [InlineData("byte 0 changed", "0\t65\n", 850, new byte[] { 0, 65 }, "AA")]
    [InlineData("later lines win", "65\t66\n65\t67\r\n66\t68\n", 850, new byte[] { 65, 66 }, "CD")]
    [InlineData("empty file leaves the code page", "", 437, new byte[] { 0x80, 0x9b, 0xff }, "\u00c7\u00a2\u00a0")]
    public void MappingFileCorrectsTheCodePage(string what, string mapping, int codePage, byte[] source, string expected)
    {
        folder.WriteMapping("de", mapping);
        using var converter = new Version6ToWideCharConverter();
        Assert.True(converter.Init(folder.Path, "de", codePage), what);
        Assert.Equal(expected, converter.ConvertOrFail(source));
    }

    [Fact]
    public void ValueOutOfRangeNamesTheFileAndTheLine()
    {
        string file = folder.WriteMapping("de", "21\t167\n\n256\t65\n");
        using var converter = new Version6ToWideCharConverter();
        Assert.False(converter.Init(folder.Path, "de", 850));
        Assert.Equal(InitError.ValueOutOfRange, converter.LastInitError);
        Assert.Equal(file, converter.LastInitErrorFile);
        Assert.Equal(3, converter.LastInitErrorLine);
        Assert.StartsWith($"{file}:3: ", converter.LastInitErrorMessage);
        Assert.Contains("256", converter.LastInitErrorMessage);
        Assert.False(converter.IsReady);
    }

    [Theory]
    [InlineData("unsupported code page", "de", 65001, InitError.UnsupportedCodePage, "65001")]
    [InlineData("system default code page", "de", 0, InitError.UnsupportedCodePage, "code page 0")]
    [InlineData("missing file", "fr", 850, InitError.FileNotFound, "V6DataToWideChar_fr.ASC")]
    [InlineData("backslash in the language code", "x\\de", 850, InitError.UnsafeLanguageCode, "language code")]
    [InlineData("colon in the language code", "c:de", 850, InitError.UnsafeLanguageCode, "language code")]
    [InlineData("NUL in the language code", "de\0fr", 850, InitError.InvalidArgument, "NUL")]
    public void FailureSaysWhy(string what, string language, int codePage, InitError error, string inMessage)
    {
        folder.WriteMapping("de", "21\t167\n");
        using var converter = new Version6ToWideCharConverter();
        Assert.False(converter.Init(folder.Path, language, codePage), what);
        Assert.Equal(error, converter.LastInitError);
        Assert.Contains(inMessage, converter.LastInitErrorMessage);
        Assert.False(converter.IsReady);
    }

    [Fact]
    public void LoneSurrogateReachesTheNativeInitUnchanged()
    {
        // (Not as InlineData: attribute strings are stored as UTF-8, which has no lone surrogate.)
        // Linux file names are bytes, mostly UTF-8, in which a lone surrogate has no form: the
        // native Init refuses the name rather than open a file of another name.
        folder.WriteMapping("d\ufffd", "21\t167\n");
        using var converter = new Version6ToWideCharConverter();
        Assert.False(converter.Init(folder.Path, "d\ud800", 850));
        Assert.Equal(InitError.InvalidArgument, converter.LastInitError);
        Assert.Contains("not valid UTF-16", converter.LastInitErrorMessage);
    }

    [Fact]
    public void NulInTheFolderIsRefusedRatherThanCuttingTheName()
    {
        folder.WriteMapping("de", "21\t167\n");
        using var converter = new Version6ToWideCharConverter();
        // Cut at the NUL, the folder would be the existing one.
        Assert.False(converter.Init(folder.Path + "\0/elsewhere", "de", 850));
        Assert.Equal(InitError.InvalidArgument, converter.LastInitError);
    }

    // Lines without a pair of numbers are skipped, and the class says how many and where the
    // first was; a mapping file saved as UTF-16 (with a byte order mark, as Windows editors save
    // "Unicode") reads with every line skipped, leaving the code page's table.
    [Theory]
    [InlineData("clean", "ascii", "21\t167\r\n\r\n22\t168\r\n", 0, 0, '\u00a8')]
    [InlineData("text between pairs", "ascii", "21\t167\r\nnot a pair\r\n22\r\n23\t169\r\n", 2, 2, '\u0016')]
    // Each UTF-16 newline leaves a NUL byte that begins the next line, so the final NUL is a third line.
    [InlineData("saved as UTF-16", "utf-16", "21\t167\r\n22\t168\r\n", 3, 1, '\u0016')]
    public void SkippedLinesAreReported(string what, string fileEncoding, string mapping, long count, long first, char byte22)
    {
        folder.WriteMapping("de", mapping, fileEncoding == "ascii" ? Encoding.ASCII : Encoding.Unicode);
        using var converter = new Version6ToWideCharConverter();
        Assert.True(converter.Init(folder.Path, "de", 850), what);
        Assert.Equal((count, first), (converter.SkippedLineCount, converter.FirstSkippedLine));
        // Byte 22 is U+0016 in code page 850; the pair "22\t168" makes it U+00A8.
        Assert.Equal(byte22.ToString(), converter.ConvertOrFail(22));

        // A refused second Init keeps the report; a failed one has none.
        Assert.False(converter.Init(folder.Path, "de", 850));
        Assert.Equal((count, first), (converter.SkippedLineCount, converter.FirstSkippedLine));
        using var failed = new Version6ToWideCharConverter();
        Assert.False(failed.Init(folder.Path, "fr", 850));
        Assert.Equal((0L, 0L), (failed.SkippedLineCount, failed.FirstSkippedLine));
    }

    [Fact]
    public void SuccessClearsTheLastFailure()
    {
        folder.WriteMapping("de", "21\t167\n");
        using var converter = new Version6ToWideCharConverter();
        Assert.False(converter.Init(folder.Path, "fr", 850));
        Assert.NotEqual("", converter.LastInitErrorFile);
        Assert.True(converter.Init(folder.Path, "de", 850));
        Assert.Equal(InitError.None, converter.LastInitError);
        Assert.Equal("", converter.LastInitErrorMessage);
        Assert.Equal("", converter.LastInitErrorFile);
        Assert.Equal(0, converter.LastInitErrorLine);
    }
}
