using System.Runtime.InteropServices;

namespace Velmo.Version6;

/// <summary>
/// Owns one native converter (v6_converter*) and runs its conversions on pinned buffers, for the
/// public class and its encoding alike. The runtime releases it exactly once, whether through
/// <see cref="SafeHandle.Dispose()"/>, finalisation or both, and never while a call that uses it
/// is still running.
/// </summary>
internal sealed class NativeConverterHandle : SafeHandle
{
    private NativeConverterHandle()
        : base(IntPtr.Zero, ownsHandle: true)
    {
    }

    public override bool IsInvalid => handle == IntPtr.Zero;

    /// <summary>A new native converter, not ready yet.</summary>
    /// <exception cref="OutOfMemoryException">The native library could not allocate it.</exception>
    public static NativeConverterHandle Create()
    {
        var converter = new NativeConverterHandle();
        IntPtr native = NativeMethods.ConverterNew();
        if (native == IntPtr.Zero)
        {
            throw new OutOfMemoryException("libversion6 could not allocate a converter.");
        }
        converter.SetHandle(native);
        return converter;
    }

    /// <summary>Converts Version 6 bytes into <paramref name="destination"/>, which holds at least as many code units as <paramref name="source"/> has bytes.</summary>
    public unsafe void ConvertInto(ReadOnlySpan<byte> source, Span<char> destination)
    {
        if (source.IsEmpty)
        {
            return;
        }
        fixed (byte* input = source)
        fixed (char* output = destination)
        {
            nuint converted = NativeMethods.ConvertUtf16(this, input, (nuint)source.Length, output, (nuint)destination.Length);
            // A ready converter always converts into a buffer that fits, and a converter is held
            // only while it is ready.
            if (converted != (nuint)source.Length)
            {
                throw new InvalidOperationException("libversion6 did not convert into a buffer that fits.");
            }
        }
    }

    /// <summary>Converts <paramref name="count"/> Version 6 bytes of <paramref name="source"/> from <paramref name="index"/> into a new string.</summary>
    public string ConvertToString(byte[] source, int index, int count) =>
        count == 0
            ? string.Empty
            : string.Create(count, (converter: this, source, index), static (destination, state) =>
                state.converter.ConvertInto(state.source.AsSpan(state.index, destination.Length), destination));

    /// <summary>
    /// The way back into <paramref name="destination"/>, which holds at least as many bytes as
    /// <paramref name="source"/> has code units; a code unit without a byte becomes the code
    /// page's default character and is counted.
    /// </summary>
    public unsafe void ConvertToVersion6Into(ReadOnlySpan<char> source, Span<byte> destination,
                                             out int unrepresentableCount, out int firstUnrepresentableIndex)
    {
        NativeMethods.ReverseStats stats = default;
        fixed (char* input = source)
        fixed (byte* output = destination)
        {
            nuint converted = NativeMethods.ConvertToVersion6(this, input, (nuint)source.Length, output, (nuint)destination.Length, &stats);
            if (converted == NativeMethods.Failed)
            {
                throw new OutOfMemoryException("libversion6 ran out of memory converting back to Version 6 bytes.");
            }
            if (converted != (nuint)source.Length)
            {
                throw new InvalidOperationException("libversion6 did not convert back into a buffer that fits.");
            }
        }
        unrepresentableCount = (int)stats.Unrepresentable;
        firstUnrepresentableIndex = stats.Unrepresentable == 0 ? -1 : (int)stats.FirstUnrepresentable;
    }

    protected override bool ReleaseHandle()
    {
        NativeMethods.ConverterFree(handle);
        return true;
    }
}
