using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Velmo.Version6;

/// <summary>
/// Owns one native converter (v6_converter*) and runs its conversions on pinned buffers, for the
/// public class and the encodings made from it alike. The runtime releases it exactly once,
/// through <see cref="SafeHandle.Dispose()"/> or, once no object and no running call holds it any
/// more, through its own finaliser; a native call in progress holds a reference that defers the
/// release until it returns.
/// </summary>
/// <remarks>
/// Inputs of up to <see cref="ManagedInput"/> bytes are converted here through a copy of the
/// converter's table, taken once it is ready (the table never changes afterwards): for so few
/// bytes a native call, with the reference count that keeps the converter alive during it, costs
/// many times the conversion itself, and a managed array needs no such guard.
/// </remarks>
internal sealed class NativeConverterHandle : SafeHandle
{
    /// <summary>The longest input converted through <see cref="Table"/> rather than by the native library.</summary>
    internal const int ManagedInput = 64;

    // The native converters held, in the whole process: lets the tests see that each is released once.
    private static long liveCount;

    private char[]? table;

    private NativeConverterHandle()
        : base(IntPtr.Zero, ownsHandle: true)
    {
    }

    public override bool IsInvalid => handle == IntPtr.Zero;

    /// <summary>How many native converters <see cref="Create"/> has made that are not released yet.</summary>
    internal static long LiveCount => Interlocked.Read(ref liveCount);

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
        Interlocked.Increment(ref liveCount);
        return converter;
    }

    /// <summary>The 256 code units that bytes 0-255 convert to; set by <see cref="TakeTable"/>.</summary>
    public char[] Table => table ?? throw new InvalidOperationException("The native converter is not ready.");

    /// <summary>Copies the table of the native converter, which must be ready; called once, when it became so.</summary>
    public void TakeTable() => table = CopyTable();

    // Compiled optimised from the first call: the table loop unoptimised costs ten times as much,
    // and a program that converts records would run it so until the runtime recompiled it.
    /// <summary>Converts Version 6 bytes into <paramref name="destination"/>, which holds at least as many code units as <paramref name="source"/> has bytes.</summary>
    [MethodImpl(MethodImplOptions.AggressiveOptimization)]
    public void ConvertInto(ReadOnlySpan<byte> source, Span<char> destination)
    {
        if (source.Length <= ManagedInput)
        {
            ConvertThroughTable(source, destination[..source.Length]);
        }
        else
        {
            ConvertNatively(source, destination);
        }
    }

    // Kept out of ConvertInto, so that the short inputs' path carries none of its pinning.
    [MethodImpl(MethodImplOptions.NoInlining)]
    private unsafe void ConvertNatively(ReadOnlySpan<byte> source, Span<char> destination)
    {
        fixed (byte* input = source)
        fixed (char* output = destination)
        {
            nuint converted = source.Length <= NativeMethods.ShortInput
                ? NativeMethods.ConvertUtf16Short(this, input, (nuint)source.Length, output, (nuint)destination.Length)
                : NativeMethods.ConvertUtf16(this, input, (nuint)source.Length, output, (nuint)destination.Length);
            // A ready converter always converts into a buffer that fits, and a converter is held
            // only while it is ready.
            if (converted != (nuint)source.Length)
            {
                throw new InvalidOperationException("libversion6 did not convert into a buffer that fits.");
            }
        }
    }

    // destination is exactly as long as source.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    private void ConvertThroughTable(ReadOnlySpan<byte> source, Span<char> destination)
    {
        // 256 entries: every byte value indexes one.
        ref char entries = ref MemoryMarshal.GetArrayDataReference(Table);
        for (int i = 0; i < source.Length; i++)
        {
            destination[i] = Unsafe.Add(ref entries, source[i]);
        }
    }

    /// <summary>Converts Version 6 bytes into a new string, written in place.</summary>
    public string ConvertToString(ReadOnlySpan<byte> source) =>
        source.IsEmpty
            ? string.Empty
            : string.Create(source.Length, new StringSource(this, source), static (destination, state) =>
                state.Converter.ConvertInto(state.Bytes, destination));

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

    /// <summary>The byte that <paramref name="unit"/> converts back to, when it has one.</summary>
    public bool TryGetByte(char unit, out byte value)
    {
        Span<byte> converted = stackalloc byte[1];
        ConvertToVersion6Into(new ReadOnlySpan<char>(in unit), converted, out int unrepresentable, out _);
        value = converted[0];
        return unrepresentable == 0;
    }

    private unsafe char[] CopyTable()
    {
        var table = new char[256];
        fixed (char* entries = table)
        {
            // A converter is held only while it is ready, and a ready converter has its table.
            if (NativeMethods.ConverterTable(this, entries) == 0)
            {
                throw new InvalidOperationException("libversion6 gave no table for a ready converter.");
            }
        }
        return table;
    }

    private readonly ref struct StringSource(NativeConverterHandle converter, ReadOnlySpan<byte> bytes)
    {
        public NativeConverterHandle Converter { get; } = converter;

        public ReadOnlySpan<byte> Bytes { get; } = bytes;
    }

    protected override bool ReleaseHandle()
    {
        NativeMethods.ConverterFree(handle);
        Interlocked.Decrement(ref liveCount);
        return true;
    }
}
