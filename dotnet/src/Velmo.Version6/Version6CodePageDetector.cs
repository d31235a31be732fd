using System.Runtime.InteropServices;
using System.Text;

namespace Velmo.Version6;

/// <summary>
/// Tells which of the supported code pages some bytes of text are most likely written in, judged
/// by how well each page's reading of them fits the letters and letter pairs of the languages the
/// page can write. Any number of threads may detect at once.
/// </summary>
public static class Version6CodePageDetector
{
    // Room for every candidate in the usual case; asked again with more when there are more.
    private const int UsualCandidates = 128;

    private static readonly Lazy<IReadOnlyList<string>> KnownLanguages = new(ReadLanguages);

    /// <summary>The languages detection knows, as ISO 639-1 codes (e.g. "de").</summary>
    public static IReadOnlyList<string> Languages => KnownLanguages.Value;

    /// <summary>The code pages <paramref name="bytes"/> is most likely written in, all supported pages and languages considered.</summary>
    public static CodePageDetection Detect(ReadOnlySpan<byte> bytes) => Detect(bytes, null, null);

    /// <summary>
    /// The code pages <paramref name="bytes"/> is most likely written in, choosing among
    /// <paramref name="codePages"/> and expecting <paramref name="languages"/> (ISO 639-1 codes,
    /// see <see cref="Languages"/>); null for all.
    /// </summary>
    /// <exception cref="ArgumentException">A list is empty, a code page is not supported or a language is not known.</exception>
    public static unsafe CodePageDetection Detect(ReadOnlySpan<byte> bytes, IEnumerable<int>? codePages,
                                                  IEnumerable<string>? languages)
    {
        int[] pages = codePages?.ToArray() ?? [];
        if (codePages != null && pages.Length == 0)
        {
            throw new ArgumentException("The list is empty, which leaves nothing to choose from (null: all code pages).", nameof(codePages));
        }
        byte[]? languageList = languages == null ? null : LanguageList(languages);

        var results = new NativeMethods.DetectedCodePageResult[UsualCandidates];
        nuint count;
        int outcome;
        while (true)
        {
            fixed (byte* source = bytes)
            fixed (int* pageNumbers = pages)
            fixed (byte* languageCodes = languageList)
            fixed (NativeMethods.DetectedCodePageResult* found = results)
            {
                outcome = NativeMethods.DetectCodePage(source, (nuint)bytes.Length, pageNumbers, (nuint)pages.Length,
                                                       languageCodes, found, (nuint)results.Length, &count);
            }
            if (outcome != NativeMethods.Detected || count <= (nuint)results.Length)
            {
                break;
            }
            results = new NativeMethods.DetectedCodePageResult[(int)count];
        }

        switch (outcome)
        {
            case NativeMethods.DetectionInvalidArgument:
                throw new ArgumentException($"Code page {pages.First(page => !IsSupported(page))} is not supported.", nameof(codePages));
            case NativeMethods.DetectionOutOfMemory:
                throw new OutOfMemoryException("The native library ran out of memory while detecting the code page.");
            case NativeMethods.DetectionNoEvidence:
                return new CodePageDetection(CodePageDetectionOutcome.NoEvidence, []);
            case NativeMethods.DetectionNotText:
                return new CodePageDetection(CodePageDetectionOutcome.NotText, []);
        }
        var candidates = new DetectedCodePage[(int)count];
        for (int i = 0; i < candidates.Length; i++)
        {
            ref NativeMethods.DetectedCodePageResult result = ref results[i];
            fixed (byte* language = result.Language)
            {
                candidates[i] = new DetectedCodePage(result.CodePage, result.Confidence,
                                                     Marshal.PtrToStringUTF8((IntPtr)language) ?? "");
            }
        }
        return new CodePageDetection(CodePageDetectionOutcome.Detected, candidates);
    }

    // The languages as the C interface takes them: codes separated by commas, NUL-terminated.
    private static byte[] LanguageList(IEnumerable<string> languages)
    {
        string[] codes = languages.ToArray();
        if (codes.Length == 0)
        {
            throw new ArgumentException("The list is empty, which leaves nothing to expect (null: all languages).", nameof(languages));
        }
        foreach (string code in codes)
        {
            if (code == null || !Languages.Contains(code))
            {
                throw new ArgumentException($"Unknown language '{code}' (Version6CodePageDetector.Languages lists them).", nameof(languages));
            }
        }
        return Encoding.ASCII.GetBytes(string.Join(',', codes) + '\0');
    }

    // Whether the library takes the code page, asked with no bytes to look at.
    private static unsafe bool IsSupported(int codePage)
    {
        nuint count;
        return NativeMethods.DetectCodePage(null, 0, &codePage, 1, null, null, 0, &count) != NativeMethods.DetectionInvalidArgument;
    }

    private static unsafe IReadOnlyList<string> ReadLanguages() =>
        Array.AsReadOnly((Marshal.PtrToStringUTF8((IntPtr)NativeMethods.DetectionLanguages()) ?? "").Split(','));
}

/// <summary>What <see cref="Version6CodePageDetector.Detect(ReadOnlySpan{byte})"/> could tell.</summary>
public enum CodePageDetectionOutcome
{
    /// <summary>Candidates are listed, best first.</summary>
    Detected = 0,

    /// <summary>The bytes are empty or all below 0x80, which every ASCII-based code page reads alike.</summary>
    NoEvidence = 1,

    /// <summary>Even the code page that fits best reads more than 2 % of the bytes as control characters (binary data, UTF-16).</summary>
    NotText = 2,
}

/// <summary>A candidate code page.</summary>
/// <param name="CodePage">The code page number.</param>
/// <param name="Confidence">
/// How likely reading the bytes with this page gives the text's own characters, from 0 to 1.
/// Pages that read the bytes alike (850 and 858 for text without the euro sign or dotless i) share it.
/// </param>
/// <param name="Language">The most likely language, as its ISO 639-1 code (e.g. "de").</param>
public readonly record struct DetectedCodePage(int CodePage, double Confidence, string Language);

/// <summary>The answer of <see cref="Version6CodePageDetector.Detect(ReadOnlySpan{byte})"/>.</summary>
public sealed class CodePageDetection
{
    internal CodePageDetection(CodePageDetectionOutcome outcome, DetectedCodePage[] candidates)
    {
        Outcome = outcome;
        Candidates = Array.AsReadOnly(candidates);
    }

    /// <summary>Whether candidates were found, or why not.</summary>
    public CodePageDetectionOutcome Outcome { get; }

    /// <summary>
    /// The candidates, best first; pages that read the bytes alike are ordered Windows, ISO 8859,
    /// DOS, Mac, KOI8, EBCDIC, then by number. Empty unless <see cref="Outcome"/> is
    /// <see cref="CodePageDetectionOutcome.Detected"/>.
    /// </summary>
    public IReadOnlyList<DetectedCodePage> Candidates { get; }
}
