using System.Diagnostics.CodeAnalysis;
using System.Runtime.InteropServices;
using System.Text;

namespace Velmo.Version6;

/// <summary>
/// Converts text stored by Version 6 (one byte per character, in a single-byte Windows code page
/// corrected by the installation's mapping file) into .NET strings.
/// </summary>
/// <remarks>
/// <para>
/// Call <see cref="Init"/> once, then <see cref="Convert(byte[], ref string)"/> as often as
/// needed, from any number of threads at once, and finally <see cref="Dispose()"/>. An object
/// that is never disposed releases its native converter when it is finalised.
/// </para>
/// <para>
/// States: Empty (after construction, after an <see cref="Init"/> that returned false, after
/// <see cref="Dispose()"/>) and Ready (after an <see cref="Init"/> that returned true). A failure
/// inside the native initialisation, of whatever kind, makes <see cref="Init"/> return false and
/// leaves the object Empty: the native library never leaves a converter half-initialised, so
/// there is no state in which a converter is held but not ready.
/// </para>
/// <para>
/// <see cref="Init"/> and <see cref="Dispose()"/> must not overlap other calls on the same
/// object; the conversions only read the converter and may overlap one another.
/// </para>
/// <para>
/// Lifetime: the native converter is freed once nothing holds it. The object holds it from a
/// successful <see cref="Init"/> until <see cref="Dispose()"/>; each <see cref="Encoding"/> made by
/// <see cref="CreateEncoding(EncoderFallback)"/> holds it too, for as long as that encoding is reachable, so an
/// encoding keeps working after the object was disposed or reclaimed. <see cref="Dispose()"/>
/// of an object that made no encoding frees the native converter at once; otherwise the runtime
/// frees it after the last of its encodings became unreachable. A call in progress always
/// holds it.
/// </para>
/// </remarks>
public class Version6ToWideCharConverter : IDisposable
{
    private NativeConverterHandle? nativeConverter;
    private int codePage;

    // Whether an encoding shares nativeConverter, which Dispose must then leave to the runtime.
    private bool nativeConverterShared;

    // The native converter's table as a read-only list, made when first asked for.
    private IReadOnlyList<char>? conversionTable;

    /// <summary>Creates an object that is not initialised yet.</summary>
    public Version6ToWideCharConverter()
    {
        nativeConverter = null;
    }

    /// <summary>Finalises an object that was never disposed: see <see cref="Dispose(bool)"/>.</summary>
    ~Version6ToWideCharConverter()
    {
        Dispose(false);
    }

    /// <summary>Why the most recent <see cref="Init"/> returned false; <see cref="InitError.None"/> after a successful one or before any.</summary>
    public InitError LastInitError { get; private set; }

    /// <summary>
    /// Why the most recent <see cref="Init"/> returned false, naming the mapping file and, where it
    /// applies, its line; empty after a successful one or before any.
    /// </summary>
    public string LastInitErrorMessage { get; private set; } = string.Empty;

    /// <summary>The mapping file the most recent failed <see cref="Init"/> tried; empty when it did not get that far.</summary>
    public string LastInitErrorFile { get; private set; } = string.Empty;

    /// <summary>The line of the mapping file that made the most recent <see cref="Init"/> fail (<see cref="InitError.ValueOutOfRange"/>); 0 otherwise.</summary>
    public long LastInitErrorLine { get; private set; }

    /// <summary>
    /// How many lines of the mapping file the most recent successful <see cref="Init"/> skipped:
    /// lines with text but no complete pair of numbers (blank lines are not counted). A mapping file
    /// saved in another encoding, UTF-16 say, is read with every line skipped, so a caller should
    /// look at this; 0 after a failed <see cref="Init"/> or before any.
    /// </summary>
    public long SkippedLineCount { get; private set; }

    /// <summary>The number (from 1) of the first mapping file line that the most recent successful <see cref="Init"/> skipped; 0 when it skipped none.</summary>
    public long FirstSkippedLine { get; private set; }

    /// <summary>Whether the object holds a converter that is ready: the most recent <see cref="Init"/> succeeded and no <see cref="Dispose()"/> followed.</summary>
    public bool IsReady => nativeConverter is not null;

    /// <summary>
    /// The conversion table: entry <c>b</c> is the UTF-16 code unit that byte <c>b</c> converts to,
    /// the code page's character unless the mapping file gave another. 256 entries while the
    /// object is ready; empty otherwise.
    /// </summary>
    public IReadOnlyList<char> ConversionTable
    {
        get
        {
            NativeConverterHandle? converter = nativeConverter;
            if (converter is null)
            {
                return [];
            }
            return conversionTable ??= Array.AsReadOnly(converter.Table);
        }
    }

    /// <summary>
    /// Seeds the conversion table from code page <paramref name="oemCodepage"/> and applies the
    /// mapping file <c>&lt;pathToVersion6&gt;\FONTS\V6DataToWideChar_&lt;languageIsoCode&gt;.ASC</c>.
    /// </summary>
    /// <remarks>
    /// Backslashes are path separators on every system; where the exact path does not exist, each
    /// name is matched without regard to case if the match is unique. The strings reach the native
    /// library as the UTF-16 they are, so that no file name changes on the way. A null string
    /// counts as empty.
    /// </remarks>
    /// <param name="pathToVersion6">The folder of the Version 6 installation.</param>
    /// <param name="languageIsoCode">The language code, for example <c>de</c>.</param>
    /// <param name="oemCodepage">The code page of the Version 6 text, for example 850.</param>
    /// <returns>
    /// True when the object is ready. False when it was already initialised (the first
    /// initialisation stays in force) or when the initialisation failed (the object stays Empty and
    /// <see cref="Init"/> may be tried again); <see cref="LastInitError"/> and
    /// <see cref="LastInitErrorMessage"/> say why.
    /// </returns>
    /// <exception cref="OutOfMemoryException">The native converter could not be allocated.</exception>
    public bool Init(string? pathToVersion6, string? languageIsoCode, int oemCodepage)
    {
        if (nativeConverter is not null)
        {
            // The native library refuses a second initialisation, keeps the first and says why.
            RecordOutcome(nativeConverter, InitNative(nativeConverter, pathToVersion6, languageIsoCode, oemCodepage));
            return false;
        }

        // A NUL inside a string would end the name there and so name another file.
        if (ContainsNul(pathToVersion6) || ContainsNul(languageIsoCode))
        {
            SetLastInitError(InitError.InvalidArgument, ContainsNul(pathToVersion6)
                ? "invalid argument: the folder holds a NUL character"
                : "invalid argument: the language code holds a NUL character");
            SkippedLineCount = 0;
            FirstSkippedLine = 0;
            return false;
        }

        NativeConverterHandle converter = NativeConverterHandle.Create();
        nativeConverter = converter;
        bool ready = false;
        try
        {
            bool initialised = InitNative(converter, pathToVersion6, languageIsoCode, oemCodepage);
            RecordOutcome(converter, initialised);
            if (initialised)
            {
                converter.TakeTable();
                ready = true;
            }
        }
        finally
        {
            if (!ready)
            {
                nativeConverter = null;
                converter.Dispose();
            }
        }
        if (ready)
        {
            codePage = oemCodepage;
        }
        return ready;
    }

    /// <summary>Converts Version 6 bytes into a string, one UTF-16 code unit per byte.</summary>
    /// <param name="source">The bytes; null counts as empty.</param>
    /// <param name="converted">
    /// Receives the string, of the length of <paramref name="source"/>, when the result is true;
    /// left as it was when the result is false.
    /// </param>
    /// <returns>True when the object is ready (a null or empty source gives the empty string); false before <see cref="Init"/> succeeded or after <see cref="Dispose()"/>.</returns>
    public bool Convert(byte[]? source, [NotNullWhen(true), NotNullIfNotNull(nameof(converted))] ref string? converted)
    {
        NativeConverterHandle? converter = nativeConverter;
        if (converter is null)
        {
            return false;
        }
        converted = converter.ConvertToString(source);
        return true;
    }

    /// <summary>Converts Version 6 bytes into a new string, one UTF-16 code unit per byte.</summary>
    /// <param name="source">The bytes.</param>
    /// <returns>The string, of the length of <paramref name="source"/>.</returns>
    /// <exception cref="InvalidOperationException">The object is not ready: <see cref="Init"/> has not succeeded, or it was disposed.</exception>
    public string Convert(ReadOnlySpan<byte> source) => (nativeConverter ?? throw NotReady()).ConvertToString(source);

    /// <summary>Converts Version 6 bytes into the caller's buffer, one UTF-16 code unit per byte.</summary>
    /// <param name="source">The bytes.</param>
    /// <param name="destination">Receives <c>source.Length</c> code units at its start.</param>
    /// <returns>True when converted; false, with nothing written, when the object is not ready or <paramref name="destination"/> is shorter than <paramref name="source"/>.</returns>
    public bool Convert(ReadOnlySpan<byte> source, Span<char> destination)
    {
        NativeConverterHandle? converter = nativeConverter;
        if (converter is null || destination.Length < source.Length)
        {
            return false;
        }
        converter.ConvertInto(source, destination);
        return true;
    }

    /// <summary>A UTF-8 buffer of this many bytes per source byte always holds the whole result of <see cref="ConvertToUtf8"/>.</summary>
    public const int MaxUtf8BytesPerByte = 3;

    /// <summary>
    /// Converts Version 6 bytes straight into UTF-8: the UTF-8 form of what
    /// <see cref="Convert(ReadOnlySpan{byte}, Span{char})"/> gives.
    /// </summary>
    /// <param name="source">The bytes.</param>
    /// <param name="destination">Receives the UTF-8 bytes at its start, when they fit; pass an empty span to ask for the size.</param>
    /// <returns>
    /// The number of bytes the whole result needs, written only when it is at most
    /// <c>destination.Length</c>; -1 when the object is not ready or the result holds a lone
    /// surrogate (which UTF-8 cannot represent; a mapping file may map a byte to one), and the
    /// content of <paramref name="destination"/> is then unspecified.
    /// </returns>
    public unsafe long ConvertToUtf8(ReadOnlySpan<byte> source, Span<byte> destination)
    {
        NativeConverterHandle? converter = nativeConverter;
        if (converter is null)
        {
            return -1;
        }
        fixed (byte* input = source)
        fixed (byte* output = destination)
        {
            nuint needed = NativeMethods.ConvertUtf8(converter, input, (nuint)source.Length, output, (nuint)destination.Length);
            return needed == NativeMethods.Failed ? -1 : (long)needed;
        }
    }

    /// <summary>
    /// The way back: one Version 6 byte per UTF-16 code unit. A code unit that no byte converts
    /// back to becomes the code page's default character and is counted.
    /// </summary>
    /// <param name="source">The text.</param>
    /// <param name="destination">Receives <c>source.Length</c> bytes at its start.</param>
    /// <param name="unrepresentableCount">How many code units had no byte; 0 when the result is false.</param>
    /// <param name="firstUnrepresentableIndex">The index in <paramref name="source"/> of the first of them; -1 when there was none.</param>
    /// <returns>True when converted; false, with nothing written, when the object is not ready or <paramref name="destination"/> is shorter than <paramref name="source"/>.</returns>
    public bool ConvertToVersion6(ReadOnlySpan<char> source, Span<byte> destination, out int unrepresentableCount, out int firstUnrepresentableIndex)
    {
        unrepresentableCount = 0;
        firstUnrepresentableIndex = -1;
        NativeConverterHandle? converter = nativeConverter;
        if (converter is null || destination.Length < source.Length)
        {
            return false;
        }
        converter.ConvertToVersion6Into(source, destination, out unrepresentableCount, out firstUnrepresentableIndex);
        return true;
    }

    /// <summary>
    /// An <see cref="Encoding"/> over this converter: decoding is <see cref="Convert(byte[], ref string)"/>,
    /// encoding is <see cref="ConvertToVersion6"/>, so that <see cref="StreamReader"/>,
    /// <see cref="StreamWriter"/>, <see cref="File.ReadAllText(string, Encoding)"/> and the like
    /// read and write Version 6 text.
    /// </summary>
    /// <remarks>
    /// <para>
    /// The encoding holds this object's native converter itself: it keeps working after
    /// <see cref="Dispose()"/> and after this object was reclaimed, and the native converter is
    /// freed once the encoding, and every other encoding of this object, became unreachable.
    /// </para>
    /// <para>
    /// Its <see cref="Encoding.EncoderFallback"/> decides what becomes of a character with no
    /// byte, as for the framework's code page encodings: by default
    /// (<see cref="EncoderFallback.ReplacementFallback"/>) '?' for each code unit, each half of a
    /// surrogate pair included; <see cref="EncoderFallback.ExceptionFallback"/> throws
    /// <see cref="EncoderFallbackException"/>, naming a surrogate pair as the pair. No best-fit
    /// substitute is ever taken.
    /// </para>
    /// <para>
    /// <see cref="Encoding.CodePage"/> is the code page the table was seeded from, and the names
    /// (<see cref="Encoding.WebName"/>, <see cref="Encoding.BodyName"/>, <see cref="Encoding.HeaderName"/>)
    /// and the other properties are that code page's, as far as .NET knows it. Where the mapping
    /// file changed the table, <c>Encoding.GetEncoding(CodePage)</c> is not this encoding: a reader
    /// that knows only the name decodes the bytes the mapping file changed as the code page has them.
    /// </para>
    /// </remarks>
    /// <param name="encoderFallback">The encoder fallback; null for the default.</param>
    /// <exception cref="InvalidOperationException">The object is not ready.</exception>
    public Encoding CreateEncoding(EncoderFallback? encoderFallback = null) => CreateEncoding(encoderFallback, name: null);

    /// <summary>An encoding over this converter that gives <paramref name="name"/> as its names, or the code page's when null.</summary>
    internal Encoding CreateEncoding(EncoderFallback? encoderFallback, string? name)
    {
        NativeConverterHandle converter = nativeConverter ?? throw NotReady();
        nativeConverterShared = true;
        return new Version6Encoding(converter, codePage, encoderFallback ?? EncoderFallback.ReplacementFallback, name);
    }

    /// <summary>
    /// Releases the native converter: at once when no <see cref="Encoding"/> of this object holds
    /// it, else once the last of them became unreachable. Harmless when repeated;
    /// <see cref="Init"/> may be called again afterwards.
    /// </summary>
    public void Dispose()
    {
        Dispose(true);
        GC.SuppressFinalize(this);
    }

    /// <summary>Releases the native converter; override to release what a derived class holds, and call this too.</summary>
    /// <param name="disposing">True when called from <see cref="Dispose()"/>, false from the finaliser.</param>
    protected virtual void Dispose(bool disposing)
    {
        NativeConverterHandle? converter = nativeConverter;
        nativeConverter = null;
        conversionTable = null;
        // The finaliser leaves the handle alone: an encoding or a call still running may hold it,
        // and once nothing does, the handle's own finaliser releases the native converter.
        if (disposing && !nativeConverterShared)
        {
            converter?.Dispose();
        }
        nativeConverterShared = false;
    }

    private static unsafe bool InitNative(NativeConverterHandle converter, string? pathToVersion6, string? languageIsoCode, int oemCodepage)
    {
        // A pinned .NET string is NUL-terminated UTF-16; a null string is passed as a null pointer.
        fixed (char* path = pathToVersion6)
        fixed (char* language = languageIsoCode)
        {
            return NativeMethods.ConverterInitUtf16(converter, path, language, oemCodepage) != 0;
        }
    }

    private unsafe void RecordOutcome(NativeConverterHandle converter, bool ready)
    {
        // The native converter keeps the report of its successful Init when it refuses another.
        SkippedLineCount = (long)NativeMethods.ConverterSkippedLineCount(converter);
        FirstSkippedLine = (long)NativeMethods.ConverterFirstSkippedLine(converter);
        if (ready)
        {
            SetLastInitError(InitError.None, string.Empty);
            return;
        }
        SetLastInitError(InitErrors.FromNative(NativeMethods.ConverterErrorCode(converter)),
                      Marshal.PtrToStringUTF8((IntPtr)NativeMethods.ConverterError(converter)) ?? string.Empty,
                      Marshal.PtrToStringUTF8((IntPtr)NativeMethods.ConverterErrorFile(converter)) ?? string.Empty,
                      (long)NativeMethods.ConverterErrorLine(converter));
    }

    private void SetLastInitError(InitError error, string message, string file = "", long line = 0)
    {
        LastInitError = error;
        LastInitErrorMessage = message;
        LastInitErrorFile = file;
        LastInitErrorLine = line;
    }

    private static bool ContainsNul(string? text) => text is not null && text.Contains('\0');

    private static InvalidOperationException NotReady() =>
        new("The converter is not initialised: Init has not succeeded, or it was disposed.");
}
