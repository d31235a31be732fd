namespace Velmo.Version6.Tests;

// Installation folders as they are found on Windows: names in any script, past the old 260
// character limit, and written in another case than on disk. The folder reaches the system as the
// UTF-16 it is; a mangled name would name no file and make Init fail.
public sealed class InstallationFolderTests : IDisposable
{
    private readonly Version6Folder root = new();

    public void Dispose() => root.Dispose();

    // A Version 6 installation in `folder` (created), with a mapping file that maps byte 65 to the euro sign.
    private static void Install(string folder)
    {
        string fonts = Path.Combine(folder, "FONTS");
        Directory.CreateDirectory(fonts);
        File.WriteAllText(Path.Combine(fonts, "V6DataToWideChar_de.ASC"), "65\t8364\n");
    }

    private static void AssertInitFindsTheMapping(string folder)
    {
        using var converter = new Version6ToWideCharConverter();
        Assert.True(converter.Init(folder, "de", 850), $"{folder}: {converter.LastInitErrorMessage}");
        Assert.Equal("\u20ac", converter.ConvertOrFail(65));
    }

    public static TheoryData<string> FolderNames() => new()
    {
        "Daten Größe",            // Latin-1 letters and a space
        "Данные_数据_δεδομένα",   // scripts beyond any single-byte code page
        "Noten \U0001D11E",       // a character outside the BMP: a surrogate pair in UTF-16
    };

    [Theory]
    [MemberData(nameof(FolderNames))]
    public void FolderNamedInAnyScript(string name)
    {
        string folder = Path.Combine(root.Path, name, "V6");
        Install(folder);
        AssertInitFindsTheMapping(folder);
    }

    [Fact]
    public void FolderLongerThanTheOldPathLimit()
    {
        // Nested, since one name holds at most 255 characters; 300 and more in all.
        string folder = root.Path;
        while (folder.Length <= 300)
        {
            folder = Path.Combine(folder, new string('v', 60));
        }
        Install(folder);
        AssertInitFindsTheMapping(folder);
    }

    [Fact]
    public void FolderWrittenInAnotherCaseOnACaseInsensitiveFileSystem()
    {
        Assert.SkipUnless(OperatingSystem.IsWindows(), "Windows' file systems ignore case; Linux ones do not");
        string folder = Path.Combine(root.Path, "Version6");
        Install(folder);
        AssertInitFindsTheMapping(Path.Combine(root.Path, "VERSION6"));
    }
}
