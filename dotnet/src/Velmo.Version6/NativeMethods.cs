using System.Runtime.InteropServices;

namespace Velmo.Version6;

/// <summary>The C interface of libversion6 (velmo/version6/version6.h); the tests check every declaration against that header.</summary>
internal static unsafe partial class NativeMethods
{
    // libversion6.so on Linux, version6.dll on Windows: found next to the assembly or in the
    // package's runtimes/<rid>/native/ folder.
    private const string Library = "version6";

    /// <summary>What the size-returning conversions return when the converter is not ready.</summary>
    internal static readonly nuint Failed = nuint.MaxValue;

    [LibraryImport(Library, EntryPoint = "v6_converter_new")]
    internal static partial IntPtr ConverterNew();

    [LibraryImport(Library, EntryPoint = "v6_converter_free")]
    internal static partial void ConverterFree(IntPtr converter);

    [LibraryImport(Library, EntryPoint = "v6_converter_init_utf16")]
    internal static partial int ConverterInitUtf16(NativeConverterHandle converter, char* path, char* language, int codepage);

    [LibraryImport(Library, EntryPoint = "v6_converter_error")]
    internal static partial byte* ConverterError(NativeConverterHandle converter);

    [LibraryImport(Library, EntryPoint = "v6_converter_error_code")]
    internal static partial InitError ConverterErrorCode(NativeConverterHandle converter);

    [LibraryImport(Library, EntryPoint = "v6_converter_error_file")]
    internal static partial byte* ConverterErrorFile(NativeConverterHandle converter);

    [LibraryImport(Library, EntryPoint = "v6_converter_error_line")]
    internal static partial ulong ConverterErrorLine(NativeConverterHandle converter);

    [LibraryImport(Library, EntryPoint = "v6_converter_skipped_line_count")]
    internal static partial ulong ConverterSkippedLineCount(NativeConverterHandle converter);

    [LibraryImport(Library, EntryPoint = "v6_converter_first_skipped_line")]
    internal static partial ulong ConverterFirstSkippedLine(NativeConverterHandle converter);

    [LibraryImport(Library, EntryPoint = "v6_converter_table")]
    internal static partial int ConverterTable(NativeConverterHandle converter, char* table);

    [LibraryImport(Library, EntryPoint = "v6_converter_convert_utf16")]
    internal static partial nuint ConvertUtf16(NativeConverterHandle converter, byte* source, nuint length, char* output, nuint outputUnits);

    // The same conversion without the switch to preemptive mode and back that a native call
    // makes, for inputs of at most ShortInput bytes: the conversion takes no lock, allocates
    // nothing and makes no system call, so it cannot block, and at that length it is over within
    // about a microsecond even on the plain loop, which is as long as it may hold off a
    // collection that another thread starts.
    [LibraryImport(Library, EntryPoint = "v6_converter_convert_utf16")]
    [SuppressGCTransition]
    internal static partial nuint ConvertUtf16Short(NativeConverterHandle converter, byte* source, nuint length, char* output, nuint outputUnits);

    /// <summary>The longest input that <see cref="ConvertUtf16Short"/> takes.</summary>
    internal const int ShortInput = 1024;

    [LibraryImport(Library, EntryPoint = "v6_converter_convert_utf8")]
    internal static partial nuint ConvertUtf8(NativeConverterHandle converter, byte* source, nuint length, byte* output, nuint outputBytes);

    [LibraryImport(Library, EntryPoint = "v6_converter_convert_to_version6")]
    internal static partial nuint ConvertToVersion6(NativeConverterHandle converter, char* source, nuint length, byte* output, nuint outputBytes, ReverseStats* stats);

    [LibraryImport(Library, EntryPoint = "v6_code_page_at")]
    internal static partial int CodePageAt(nuint index, CodePage* page);

    [LibraryImport(Library, EntryPoint = "v6_code_page_from_name")]
    internal static partial int CodePageFromName(byte* name, nuint length, long* number);

    /// <summary>v6_code_page.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct CodePage
    {
        public int Number;
        public byte* Names;
        public byte* Description;
    }

    /// <summary>v6_reverse_stats.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct ReverseStats
    {
        public nuint Unrepresentable;
        public nuint FirstUnrepresentable;
    }
}
