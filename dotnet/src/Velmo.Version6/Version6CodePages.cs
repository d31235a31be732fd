using System.Runtime.InteropServices;
using System.Text;

namespace Velmo.Version6;

/// <summary>A code page that a converter can be seeded from, with its names.</summary>
public sealed class Version6CodePage
{
    internal Version6CodePage(int number, IReadOnlyList<string> names, string description)
    {
        Number = number;
        Names = names;
        Description = description;
    }

    /// <summary>The Windows code page number, for example 850.</summary>
    public int Number { get; }

    /// <summary>Its names in lower case, the usual one first: <c>cp850</c>, <c>ibm850</c>.</summary>
    public IReadOnlyList<string> Names { get; }

    /// <summary>What it is, for example <c>OEM Multilingual Latin 1</c>.</summary>
    public string Description { get; }
}

/// <summary>
/// The code pages by name, as the native library lists and reads them, and as the v6conv command
/// and the Python package take them: <c>cp850</c>, <c>ibm850</c>, <c>windows-1252</c>,
/// <c>koi8-r</c>, <c>iso-8859-15</c>, <c>latin1</c>, ...
/// </summary>
/// <example>
/// <code>
/// if (!Version6CodePages.TryGetNumber("ibm850", out int codePage)) throw new ArgumentException("unknown code page");
/// converter.Init(folder, "de", codePage);
/// </code>
/// </example>
public static class Version6CodePages
{
    /// <summary>The supported code pages, in ascending order of number.</summary>
    public static IReadOnlyList<Version6CodePage> Supported { get; } = ReadSupported();

    /// <summary>
    /// The code page number that <paramref name="name"/> gives: a number (<c>850</c>), <c>cp</c> and a
    /// number (<c>CP850</c>), or a name of <see cref="Supported"/>, without regard to ASCII case,
    /// <c>-</c>, <c>_</c> and blanks (<c>ISO_8859-15</c>). A number is given back even when it is not
    /// supported, for <see cref="Version6ToWideCharConverter.Init"/> to refuse.
    /// </summary>
    /// <param name="name">The name or number.</param>
    /// <param name="codePage">Receives the number; 0 when the result is false.</param>
    /// <returns>False when <paramref name="name"/> names no code page, or gives a number beyond 32 bits.</returns>
    public static unsafe bool TryGetNumber(string name, out int codePage)
    {
        ArgumentNullException.ThrowIfNull(name);
        byte[] utf8 = Encoding.UTF8.GetBytes(name);
        long number = 0;
        int found;
        fixed (byte* text = utf8)
        {
            found = NativeMethods.CodePageFromName(text, (nuint)utf8.Length, &number);
        }
        bool fits = found != 0 && number >= int.MinValue && number <= int.MaxValue;
        codePage = fits ? (int)number : 0;
        return fits;
    }

    private static unsafe Version6CodePage[] ReadSupported()
    {
        var pages = new List<Version6CodePage>();
        NativeMethods.CodePage page;
        for (nuint index = 0; NativeMethods.CodePageAt(index, &page) != 0; index++)
        {
            string names = Marshal.PtrToStringUTF8((IntPtr)page.Names) ?? string.Empty;
            pages.Add(new Version6CodePage(page.Number, Array.AsReadOnly(names.Split(',')),
                                           Marshal.PtrToStringUTF8((IntPtr)page.Description) ?? string.Empty));
        }
        return [.. pages];
    }
}
