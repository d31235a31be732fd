using System.Runtime.InteropServices;

namespace Velmo.Version6;

/// <summary>
/// Owns one native converter (v6_converter*). The runtime releases it exactly once, whether
/// through <see cref="SafeHandle.Dispose()"/>, finalisation or both, and never while a call that
/// uses it is still running.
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

    protected override bool ReleaseHandle()
    {
        NativeMethods.ConverterFree(handle);
        return true;
    }
}
