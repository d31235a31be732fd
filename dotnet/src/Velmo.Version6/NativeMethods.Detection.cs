using System.Runtime.InteropServices;

namespace Velmo.Version6;

/// <summary>Code page detection in the C interface of libversion6 (velmo/version6/version6.h).</summary>
internal static unsafe partial class NativeMethods
{
    /// <summary>v6_detection_outcome.</summary>
    internal const int Detected = 0;
    internal const int DetectionNoEvidence = 1;
    internal const int DetectionNotText = 2;
    internal const int DetectionInvalidArgument = -1;
    internal const int DetectionOutOfMemory = -2;

    [LibraryImport(Library, EntryPoint = "v6_detect_code_page")]
    internal static partial int DetectCodePage(byte* source, nuint length, int* codePages, nuint codePageCount,
                                               byte* languages, DetectedCodePageResult* results, nuint maxResults,
                                               nuint* resultCount);

    [LibraryImport(Library, EntryPoint = "v6_detection_languages")]
    internal static partial byte* DetectionLanguages();

    /// <summary>v6_detected_code_page.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct DetectedCodePageResult
    {
        public int CodePage;
        public double Confidence;
        public fixed byte Language[4];  // NUL-terminated
    }
}
