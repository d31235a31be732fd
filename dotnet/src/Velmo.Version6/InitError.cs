namespace Velmo.Version6;

/// <summary>Why <see cref="Version6ToWideCharConverter.Init"/> returned false.</summary>
/// <remarks>
/// The values are those of the C interface's <c>v6_init_error</c> (version6.h), by the same
/// names; a code this package does not know, from a newer native library, reads as
/// <see cref="UnexpectedFailure"/>.
/// </remarks>
public enum InitError
{
    /// <summary>The last <c>Init</c> succeeded, or there was none yet.</summary>
    None = 0,

    /// <summary>The object was already initialised; the first initialisation stays in force.</summary>
    AlreadyInitialized = 1,

    /// <summary>A string that the system cannot use as a file name (for example one holding a lone surrogate, off Windows).</summary>
    InvalidArgument = 2,

    /// <summary>The code page is not one of the supported single-byte code pages.</summary>
    UnsupportedCodePage = 3,

    /// <summary>The language code holds '\', '/' or ':', which would lead out of the FONTS folder.</summary>
    UnsafeLanguageCode = 4,

    /// <summary>The mapping file does not exist.</summary>
    FileNotFound = 5,

    /// <summary>Several files match the mapping file's name when case is ignored.</summary>
    AmbiguousFileName = 6,

    /// <summary>The mapping file's name names something other than a regular file.</summary>
    NotARegularFile = 7,

    /// <summary>The mapping file could not be opened.</summary>
    CannotOpen = 8,

    /// <summary>Reading the mapping file failed.</summary>
    ReadFailed = 9,

    /// <summary>A line of the mapping file holds a byte above 255 or a code unit above 65535.</summary>
    ValueOutOfRange = 10,

    /// <summary>Out of memory, or another failure inside the native library.</summary>
    UnexpectedFailure = 11,
}

internal static class InitErrors
{
    /// <summary>The reason a native code stands for: <see cref="InitError.UnexpectedFailure"/> for one this package does not know.</summary>
    public static InitError FromNative(InitError code) => Enum.IsDefined(code) ? code : InitError.UnexpectedFailure;
}
