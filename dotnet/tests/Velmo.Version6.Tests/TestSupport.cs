using System.Text;

namespace Velmo.Version6.Tests;

/// <summary>The repository's samples and code page data, as the build copies them beside the tests.</summary>
internal static class Repository
{
    public static string Root { get; } = Path.Combine(AppContext.BaseDirectory, "testdata");

    public static string SampleV6 => Path.Combine(Root, "samples", "V6");

    public static string SampleData(string name) => Path.Combine(Root, "samples", "data", name);

    public static string CodePageData => Path.Combine(Root, "codepage", "data");

    public static string CodePageSpellings => Path.Combine(Root, "tests", "CodePageSpellings.tsv");
}

/// <summary>A Version 6 installation in a fresh temporary folder, removed again by Dispose.</summary>
internal sealed class Version6Folder : IDisposable
{
    public Version6Folder() => Path = Directory.CreateTempSubdirectory("v6dotnet-").FullName;

    public string Path { get; }

    /// <summary>Writes FONTS/V6DataToWideChar_&lt;language&gt;.ASC, in ASCII unless another encoding is given.</summary>
    public string WriteMapping(string language, string content, Encoding? encoding = null)
    {
        string fonts = System.IO.Path.Combine(Path, "FONTS");
        Directory.CreateDirectory(fonts);
        string file = System.IO.Path.Combine(fonts, $"V6DataToWideChar_{language}.ASC");
        File.WriteAllText(file, content, encoding ?? Encoding.ASCII);
        return file;
    }

    public void Dispose() => Directory.Delete(Path, recursive: true);
}

/// <summary>The native converters the package holds: made by v6_converter_new and not yet given to v6_converter_free.</summary>
internal static class NativeCount
{
    public static long LiveConverters => NativeConverterHandle.LiveCount;
}

/// <summary>The bundled sample: a file of German Version 6 text in code page 850, and what it converts to.</summary>
internal static class SampleFile
{
    public static byte[] Bytes { get; } = File.ReadAllBytes(Repository.SampleData("kunden_de.dat"));

    public static string Text { get; } = Encoding.UTF8.GetString(File.ReadAllBytes(Repository.SampleData("kunden_de.expected.utf8")));

    /// <summary>A converter initialised on the sample's installation, for German in code page 850.</summary>
    public static Version6ToWideCharConverter NewReadyConverter()
    {
        var converter = new Version6ToWideCharConverter();
        Assert.True(converter.Init(Repository.SampleV6, "de", 850), converter.LastInitErrorMessage);
        return converter;
    }
}

internal static class ConverterAssertions
{
    /// <summary>The string form of Convert, which must succeed.</summary>
    public static string ConvertOrFail(this Version6ToWideCharConverter converter, params byte[] source)
    {
        string? converted = null;
        Assert.True(converter.Convert(source, ref converted));
        return converted;
    }
}

internal static class Bytes
{
    /// <summary>Every byte value 0..255 in order.</summary>
    public static byte[] All { get; } = Enumerable.Range(0, 256).Select(value => (byte)value).ToArray();
}
