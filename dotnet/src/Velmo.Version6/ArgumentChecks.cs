using System.Runtime.CompilerServices;

namespace Velmo.Version6;

/// <summary>
/// The checks of the array and string forms of the encoding, its encoder and its decoder, made
/// before any span is built, so that a bad argument is reported as the framework's own encodings
/// report it: the same exception, naming the same parameter, in the same order.
/// </summary>
internal static class ArgumentChecks
{
    /// <summary>
    /// A part of an array or string of <paramref name="length"/>: first its index and count must
    /// not be negative, then it must lie within (an error named after the array or string).
    /// </summary>
    public static void CheckPart(int length, int index, int count, string arrayName,
                                 [CallerArgumentExpression(nameof(index))] string indexName = "",
                                 [CallerArgumentExpression(nameof(count))] string countName = "")
    {
        CheckNotNegative(index, count, indexName, countName);
        CheckWithin(length, index, count, arrayName);
    }

    public static void CheckNotNegative(int index, int count,
                                        [CallerArgumentExpression(nameof(index))] string indexName = "",
                                        [CallerArgumentExpression(nameof(count))] string countName = "")
    {
        if (index < 0)
        {
            throw new ArgumentOutOfRangeException(indexName, "Non-negative number required.");
        }
        if (count < 0)
        {
            throw new ArgumentOutOfRangeException(countName, "Non-negative number required.");
        }
    }

    /// <summary>Index and count, both not negative, of a part that must lie within <paramref name="length"/>.</summary>
    public static void CheckWithin(int length, int index, int count, string arrayName)
    {
        if (length - index < count)
        {
            throw new ArgumentOutOfRangeException(arrayName, "Index and count must refer to a location within the buffer.");
        }
    }

    /// <summary>Where output starts in an array of <paramref name="length"/>: anywhere from its start to its end.</summary>
    public static void CheckOutputIndex(int length, int index, [CallerArgumentExpression(nameof(index))] string indexName = "")
    {
        if ((uint)index > (uint)length)
        {
            throw new ArgumentOutOfRangeException(indexName, "Index must be within the array, or at its end.");
        }
    }
}
