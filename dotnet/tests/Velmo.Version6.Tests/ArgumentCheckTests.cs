using System.Runtime.InteropServices;
using System.Text;

namespace Velmo.Version6.Tests;

// Bad arguments to every array, string and pointer form of the encoding, its Encoder and its
// Decoder: each must throw what .NET's own code page 850 (CodePagesEncodingProvider) throws, of
// the same type and naming the same parameter, also where several arguments are wrong at once.
public sealed unsafe class ArgumentCheckTests : IDisposable
{
    private readonly Version6ToWideCharConverter converter = SampleFile.NewReadyConverter();

    public void Dispose() => converter.Dispose();

    // Three chars and three bytes that outlive every call, for the pointer forms.
    private static readonly char* NativeChars = (char*)NativeMemory.AllocZeroed(3, sizeof(char));
    private static readonly byte* NativeBytes = (byte*)NativeMemory.AllocZeroed(3, 1);

    private static char[] ThreeChars => new char[3];

    private static byte[] ThreeBytes => new byte[3];

    private static Encoder EncoderOf(Encoding encoding) => encoding.GetEncoder();

    private static Decoder DecoderOf(Encoding encoding) => encoding.GetDecoder();

    private static readonly Dictionary<string, Func<Encoding, object?>> Cases = new()
    {
        // Encoding, counting and encoding.
        ["GetByteCount((char[])null)"] = e => e.GetByteCount((char[])null!),
        ["GetByteCount((char[])null, 0, 0)"] = e => e.GetByteCount((char[])null!, 0, 0),
        ["GetByteCount((char[])null, -1, 0)"] = e => e.GetByteCount((char[])null!, -1, 0),
        ["GetByteCount(char[3], -1, 0)"] = e => e.GetByteCount(ThreeChars, -1, 0),
        ["GetByteCount(char[3], 0, -1)"] = e => e.GetByteCount(ThreeChars, 0, -1),
        ["GetByteCount(char[3], -1, -1)"] = e => e.GetByteCount(ThreeChars, -1, -1),
        ["GetByteCount(char[3], 0, 4)"] = e => e.GetByteCount(ThreeChars, 0, 4),
        ["GetByteCount(char[3], 4, 0)"] = e => e.GetByteCount(ThreeChars, 4, 0),
        ["GetByteCount(char[3], 2, int.MaxValue)"] = e => e.GetByteCount(ThreeChars, 2, int.MaxValue),
        ["GetByteCount((string)null)"] = e => e.GetByteCount((string)null!),
        ["GetByteCount((string)null, 0, 0)"] = e => e.GetByteCount((string)null!, 0, 0),
        ["GetByteCount(\"abc\", -1, 0)"] = e => e.GetByteCount("abc", -1, 0),
        ["GetByteCount(\"abc\", 0, -1)"] = e => e.GetByteCount("abc", 0, -1),
        ["GetByteCount(\"abc\", 1, 3)"] = e => e.GetByteCount("abc", 1, 3),
        ["GetByteCount((char*)null, 0)"] = e => e.GetByteCount((char*)null, 0),
        ["GetByteCount((char*)null, -1)"] = e => e.GetByteCount((char*)null, -1),
        ["GetByteCount(char*, -1)"] = e => e.GetByteCount(NativeChars, -1),
        ["GetBytes((char[])null)"] = e => e.GetBytes((char[])null!),
        ["GetBytes((string)null)"] = e => e.GetBytes((string)null!),
        ["GetBytes((char[])null, 0, 0)"] = e => e.GetBytes((char[])null!, 0, 0),
        ["GetBytes(char[3], -1, 0)"] = e => e.GetBytes(ThreeChars, -1, 0),
        ["GetBytes(char[3], 0, -1)"] = e => e.GetBytes(ThreeChars, 0, -1),
        ["GetBytes(char[3], 2, 2)"] = e => e.GetBytes(ThreeChars, 2, 2),
        ["GetBytes((string)null, 0, 0)"] = e => e.GetBytes((string)null!, 0, 0),
        ["GetBytes(\"abc\", -1, 0)"] = e => e.GetBytes("abc", -1, 0),
        ["GetBytes(\"abc\", 0, -1)"] = e => e.GetBytes("abc", 0, -1),
        ["GetBytes(\"abc\", 3, 1)"] = e => e.GetBytes("abc", 3, 1),
        ["GetBytes((char[])null, 0, 0, byte[3], 0)"] = e => e.GetBytes((char[])null!, 0, 0, ThreeBytes, 0),
        ["GetBytes(char[3], 0, 3, null, 0)"] = e => e.GetBytes(ThreeChars, 0, 3, null!, 0),
        ["GetBytes((char[])null, 0, 0, null, 0)"] = e => e.GetBytes((char[])null!, 0, 0, null!, 0),
        ["GetBytes(char[3], -1, 0, byte[3], 0)"] = e => e.GetBytes(ThreeChars, -1, 0, ThreeBytes, 0),
        ["GetBytes(char[3], 0, -1, byte[3], 0)"] = e => e.GetBytes(ThreeChars, 0, -1, ThreeBytes, 0),
        ["GetBytes(char[3], -1, -1, byte[3], 0)"] = e => e.GetBytes(ThreeChars, -1, -1, ThreeBytes, 0),
        ["GetBytes(char[3], 2, 2, byte[3], 0)"] = e => e.GetBytes(ThreeChars, 2, 2, ThreeBytes, 0),
        ["GetBytes(char[3], 0, 3, byte[3], -1)"] = e => e.GetBytes(ThreeChars, 0, 3, ThreeBytes, -1),
        ["GetBytes(char[3], 0, 3, byte[3], 4)"] = e => e.GetBytes(ThreeChars, 0, 3, ThreeBytes, 4),
        ["GetBytes(char[3], 0, 3, byte[3], 1)"] = e => e.GetBytes(ThreeChars, 0, 3, ThreeBytes, 1),
        ["GetBytes(char[3], -1, 0, byte[3], -1)"] = e => e.GetBytes(ThreeChars, -1, 0, ThreeBytes, -1),
        ["GetBytes(char[3], 2, 2, byte[3], 4)"] = e => e.GetBytes(ThreeChars, 2, 2, ThreeBytes, 4),
        ["GetBytes((string)null, 0, 0, byte[3], 0)"] = e => e.GetBytes((string)null!, 0, 0, ThreeBytes, 0),
        ["GetBytes(\"abc\", 0, 3, null, 0)"] = e => e.GetBytes("abc", 0, 3, null!, 0),
        ["GetBytes(\"abc\", -1, 0, byte[3], 0)"] = e => e.GetBytes("abc", -1, 0, ThreeBytes, 0),
        ["GetBytes(\"abc\", 0, -1, byte[3], 0)"] = e => e.GetBytes("abc", 0, -1, ThreeBytes, 0),
        ["GetBytes(\"a\", 0, 2, byte[1], 0)"] = e => e.GetBytes("a", 0, 2, new byte[1], 0),
        ["GetBytes(\"abc\", 3, 1, byte[3], 0)"] = e => e.GetBytes("abc", 3, 1, ThreeBytes, 0),
        ["GetBytes(\"abc\", 0, 3, byte[3], -1)"] = e => e.GetBytes("abc", 0, 3, ThreeBytes, -1),
        ["GetBytes(\"abc\", 0, 3, byte[3], 4)"] = e => e.GetBytes("abc", 0, 3, ThreeBytes, 4),
        ["GetBytes(\"abc\", 0, 3, byte[3], 1)"] = e => e.GetBytes("abc", 0, 3, ThreeBytes, 1),
        ["GetBytes(\"abc\", 1, 3, byte[3], 4)"] = e => e.GetBytes("abc", 1, 3, ThreeBytes, 4),
        ["GetBytes((char*)null, 0, byte*, 3)"] = e => e.GetBytes((char*)null, 0, NativeBytes, 3),
        ["GetBytes(char*, 3, (byte*)null, 3)"] = e => e.GetBytes(NativeChars, 3, null, 3),
        ["GetBytes(char*, -1, byte*, 3)"] = e => e.GetBytes(NativeChars, -1, NativeBytes, 3),
        ["GetBytes(char*, 3, byte*, -1)"] = e => e.GetBytes(NativeChars, 3, NativeBytes, -1),
        ["GetBytes(char*, -1, byte*, -1)"] = e => e.GetBytes(NativeChars, -1, NativeBytes, -1),
        ["GetBytes(char*, 3, byte*, 2)"] = e => e.GetBytes(NativeChars, 3, NativeBytes, 2),
        ["GetBytes(span 3, span 2)"] = e => e.GetBytes(ThreeChars.AsSpan(), new byte[2]),

        // Encoding, decoding.
        ["GetCharCount((byte[])null)"] = e => e.GetCharCount((byte[])null!),
        ["GetCharCount(null, 0, 0)"] = e => e.GetCharCount(null!, 0, 0),
        ["GetCharCount(byte[3], -1, 0)"] = e => e.GetCharCount(ThreeBytes, -1, 0),
        ["GetCharCount(byte[3], 0, -1)"] = e => e.GetCharCount(ThreeBytes, 0, -1),
        ["GetCharCount(byte[3], -1, -1)"] = e => e.GetCharCount(ThreeBytes, -1, -1),
        ["GetCharCount(byte[3], 1, 3)"] = e => e.GetCharCount(ThreeBytes, 1, 3),
        ["GetCharCount(byte[3], 2, int.MaxValue)"] = e => e.GetCharCount(ThreeBytes, 2, int.MaxValue),
        ["GetCharCount((byte*)null, 0)"] = e => e.GetCharCount((byte*)null, 0),
        ["GetCharCount(byte*, -1)"] = e => e.GetCharCount(NativeBytes, -1),
        ["GetChars((byte[])null)"] = e => e.GetChars((byte[])null!),
        ["GetChars((byte[])null, 0, 0)"] = e => e.GetChars((byte[])null!, 0, 0),
        ["GetChars(byte[3], -1, 0)"] = e => e.GetChars(ThreeBytes, -1, 0),
        ["GetChars(byte[3], 0, -1)"] = e => e.GetChars(ThreeBytes, 0, -1),
        ["GetChars(byte[3], 3, 1)"] = e => e.GetChars(ThreeBytes, 3, 1),
        ["GetChars((byte[])null, 0, 0, char[3], 0)"] = e => e.GetChars((byte[])null!, 0, 0, ThreeChars, 0),
        ["GetChars(byte[3], 0, 3, null, 0)"] = e => e.GetChars(ThreeBytes, 0, 3, null!, 0),
        ["GetChars(byte[3], -1, 0, char[3], 0)"] = e => e.GetChars(ThreeBytes, -1, 0, ThreeChars, 0),
        ["GetChars(byte[3], 0, -1, char[3], 0)"] = e => e.GetChars(ThreeBytes, 0, -1, ThreeChars, 0),
        ["GetChars(byte[3], 1, 3, char[3], 0)"] = e => e.GetChars(ThreeBytes, 1, 3, ThreeChars, 0),
        ["GetChars(byte[3], 0, 3, char[3], -1)"] = e => e.GetChars(ThreeBytes, 0, 3, ThreeChars, -1),
        ["GetChars(byte[3], 0, 3, char[3], 4)"] = e => e.GetChars(ThreeBytes, 0, 3, ThreeChars, 4),
        ["GetChars(byte[3], 0, 3, char[3], 1)"] = e => e.GetChars(ThreeBytes, 0, 3, ThreeChars, 1),
        ["GetChars(byte[3], -1, -1, char[3], -1)"] = e => e.GetChars(ThreeBytes, -1, -1, ThreeChars, -1),
        ["GetChars(byte[3], 1, 3, char[3], 4)"] = e => e.GetChars(ThreeBytes, 1, 3, ThreeChars, 4),
        ["GetChars((byte*)null, 0, char*, 3)"] = e => e.GetChars((byte*)null, 0, NativeChars, 3),
        ["GetChars(byte*, 3, (char*)null, 3)"] = e => e.GetChars(NativeBytes, 3, null, 3),
        ["GetChars(byte*, -1, char*, 3)"] = e => e.GetChars(NativeBytes, -1, NativeChars, 3),
        ["GetChars(byte*, 3, char*, -1)"] = e => e.GetChars(NativeBytes, 3, NativeChars, -1),
        ["GetChars(byte*, 3, char*, 2)"] = e => e.GetChars(NativeBytes, 3, NativeChars, 2),
        ["GetChars(span 3, span 2)"] = e => e.GetChars(ThreeBytes.AsSpan(), new char[2]),
        ["GetString((byte[])null)"] = e => e.GetString((byte[])null!),
        ["GetString((byte[])null, 0, 0)"] = e => e.GetString(null!, 0, 0),
        ["GetString(byte[3], -1, 0)"] = e => e.GetString(ThreeBytes, -1, 0),
        ["GetString(byte[3], 0, -1)"] = e => e.GetString(ThreeBytes, 0, -1),
        ["GetString(byte[1], 1, 1)"] = e => e.GetString(new byte[1], 1, 1),
        ["GetString(byte[3], 2, int.MaxValue)"] = e => e.GetString(ThreeBytes, 2, int.MaxValue),
        ["GetString((byte*)null, 0)"] = e => e.GetString(null, 0),
        ["GetString(byte*, -1)"] = e => e.GetString(NativeBytes, -1),
        ["GetMaxByteCount(-1)"] = e => e.GetMaxByteCount(-1),
        ["GetMaxByteCount(int.MaxValue)"] = e => e.GetMaxByteCount(int.MaxValue),
        ["GetMaxCharCount(-1)"] = e => e.GetMaxCharCount(-1),

        // Encoder.
        ["Encoder.GetByteCount(null, 0, 0, true)"] = e => EncoderOf(e).GetByteCount(null!, 0, 0, true),
        ["Encoder.GetByteCount(char[3], -1, 0, true)"] = e => EncoderOf(e).GetByteCount(ThreeChars, -1, 0, true),
        ["Encoder.GetByteCount(char[3], 0, -1, true)"] = e => EncoderOf(e).GetByteCount(ThreeChars, 0, -1, true),
        ["Encoder.GetByteCount(char[3], 1, 3, true)"] = e => EncoderOf(e).GetByteCount(ThreeChars, 1, 3, true),
        ["Encoder.GetByteCount((char*)null, 0, true)"] = e => EncoderOf(e).GetByteCount((char*)null, 0, true),
        ["Encoder.GetByteCount(char*, -1, true)"] = e => EncoderOf(e).GetByteCount(NativeChars, -1, true),
        ["Encoder.GetBytes(null, 0, 0, byte[3], 0, true)"] = e => EncoderOf(e).GetBytes(null!, 0, 0, ThreeBytes, 0, true),
        ["Encoder.GetBytes(char[3], 0, 3, null, 0, true)"] = e => EncoderOf(e).GetBytes(ThreeChars, 0, 3, null!, 0, true),
        ["Encoder.GetBytes(char[3], -1, 0, byte[3], 0, true)"] = e => EncoderOf(e).GetBytes(ThreeChars, -1, 0, ThreeBytes, 0, true),
        ["Encoder.GetBytes(char[3], 0, -1, byte[3], 0, true)"] = e => EncoderOf(e).GetBytes(ThreeChars, 0, -1, ThreeBytes, 0, true),
        ["Encoder.GetBytes(char[3], 1, 3, byte[3], 0, true)"] = e => EncoderOf(e).GetBytes(ThreeChars, 1, 3, ThreeBytes, 0, true),
        ["Encoder.GetBytes(char[3], 0, 3, byte[3], -1, true)"] = e => EncoderOf(e).GetBytes(ThreeChars, 0, 3, ThreeBytes, -1, true),
        ["Encoder.GetBytes(char[3], 0, 3, byte[3], 4, true)"] = e => EncoderOf(e).GetBytes(ThreeChars, 0, 3, ThreeBytes, 4, true),
        ["Encoder.GetBytes(char[3], 0, 3, byte[3], 1, true)"] = e => EncoderOf(e).GetBytes(ThreeChars, 0, 3, ThreeBytes, 1, true),
        ["Encoder.GetBytes(char[3], -1, -1, byte[3], -1, true)"] = e => EncoderOf(e).GetBytes(ThreeChars, -1, -1, ThreeBytes, -1, true),
        ["Encoder.GetBytes(char[3], 1, 3, byte[3], 4, true)"] = e => EncoderOf(e).GetBytes(ThreeChars, 1, 3, ThreeBytes, 4, true),
        ["Encoder.GetBytes((char*)null, 0, byte*, 3, true)"] = e => EncoderOf(e).GetBytes(null, 0, NativeBytes, 3, true),
        ["Encoder.GetBytes(char*, 3, (byte*)null, 3, true)"] = e => EncoderOf(e).GetBytes(NativeChars, 3, null, 3, true),
        ["Encoder.GetBytes(char*, -1, byte*, 3, true)"] = e => EncoderOf(e).GetBytes(NativeChars, -1, NativeBytes, 3, true),
        ["Encoder.GetBytes(char*, 3, byte*, -1, true)"] = e => EncoderOf(e).GetBytes(NativeChars, 3, NativeBytes, -1, true),
        ["Encoder.GetBytes(char*, 3, byte*, 2, true)"] = e => EncoderOf(e).GetBytes(NativeChars, 3, NativeBytes, 2, true),
        ["Encoder.GetBytes(span 3, span 2, true)"] = e => EncoderOf(e).GetBytes(ThreeChars.AsSpan(), new byte[2], true),
        ["Encoder.Convert(null, 0, 0, byte[3], 0, 3)"] = e => EncoderConvert(e, null!, 0, 0, ThreeBytes, 0, 3),
        ["Encoder.Convert(char[3], 0, 3, null, 0, 3)"] = e => EncoderConvert(e, ThreeChars, 0, 3, null!, 0, 3),
        ["Encoder.Convert(char[3], -1, 0, byte[3], 0, 3)"] = e => EncoderConvert(e, ThreeChars, -1, 0, ThreeBytes, 0, 3),
        ["Encoder.Convert(char[3], 0, -1, byte[3], 0, 3)"] = e => EncoderConvert(e, ThreeChars, 0, -1, ThreeBytes, 0, 3),
        ["Encoder.Convert(char[3], 0, 3, byte[3], -1, 3)"] = e => EncoderConvert(e, ThreeChars, 0, 3, ThreeBytes, -1, 3),
        ["Encoder.Convert(char[3], 0, 3, byte[3], 0, -1)"] = e => EncoderConvert(e, ThreeChars, 0, 3, ThreeBytes, 0, -1),
        ["Encoder.Convert(char[3], 1, 3, byte[3], 0, 3)"] = e => EncoderConvert(e, ThreeChars, 1, 3, ThreeBytes, 0, 3),
        ["Encoder.Convert(char[3], 0, 3, byte[3], 1, 3)"] = e => EncoderConvert(e, ThreeChars, 0, 3, ThreeBytes, 1, 3),
        ["Encoder.Convert(char[3], 0, 3, byte[3], 3, 0)"] = e => EncoderConvert(e, ThreeChars, 0, 3, ThreeBytes, 3, 0),
        ["Encoder.Convert(char[3], -1, -1, byte[3], -1, -1)"] = e => EncoderConvert(e, ThreeChars, -1, -1, ThreeBytes, -1, -1),
        ["Encoder.Convert(char[3], 1, 3, byte[3], 1, 3)"] = e => EncoderConvert(e, ThreeChars, 1, 3, ThreeBytes, 1, 3),
        ["Encoder.Convert(char[3], 0, -1, byte[3], -1, 3)"] = e => EncoderConvert(e, ThreeChars, 0, -1, ThreeBytes, -1, 3),
        ["Encoder.Convert(char[3], 1, 3, byte[3], 0, -1)"] = e => EncoderConvert(e, ThreeChars, 1, 3, ThreeBytes, 0, -1),
        ["Encoder.Convert((char*)null, 0, byte*, 3)"] = e => EncoderConvert(e, null, 0, NativeBytes, 3),
        ["Encoder.Convert(char*, 3, (byte*)null, 3)"] = e => EncoderConvert(e, NativeChars, 3, null, 3),
        ["Encoder.Convert(char*, -1, byte*, 3)"] = e => EncoderConvert(e, NativeChars, -1, NativeBytes, 3),
        ["Encoder.Convert(char*, 3, byte*, -1)"] = e => EncoderConvert(e, NativeChars, 3, NativeBytes, -1),
        ["Encoder.Convert(char*, 3, byte*, 0)"] = e => EncoderConvert(e, NativeChars, 3, NativeBytes, 0),

        // Decoder.
        ["Decoder.GetCharCount(null, 0, 0)"] = e => DecoderOf(e).GetCharCount(null!, 0, 0),
        ["Decoder.GetCharCount(byte[3], -1, 0)"] = e => DecoderOf(e).GetCharCount(ThreeBytes, -1, 0),
        ["Decoder.GetCharCount(byte[3], 0, -1)"] = e => DecoderOf(e).GetCharCount(ThreeBytes, 0, -1),
        ["Decoder.GetCharCount(byte[3], 1, 3)"] = e => DecoderOf(e).GetCharCount(ThreeBytes, 1, 3),
        ["Decoder.GetCharCount(null, 0, 0, true)"] = e => DecoderOf(e).GetCharCount(null!, 0, 0, true),
        ["Decoder.GetCharCount(byte[3], -1, 0, true)"] = e => DecoderOf(e).GetCharCount(ThreeBytes, -1, 0, true),
        ["Decoder.GetCharCount(byte[3], 0, -1, true)"] = e => DecoderOf(e).GetCharCount(ThreeBytes, 0, -1, true),
        ["Decoder.GetCharCount(byte[3], 1, 3, true)"] = e => DecoderOf(e).GetCharCount(ThreeBytes, 1, 3, true),
        ["Decoder.GetCharCount((byte*)null, 0, true)"] = e => DecoderOf(e).GetCharCount(null, 0, true),
        ["Decoder.GetCharCount(byte*, -1, true)"] = e => DecoderOf(e).GetCharCount(NativeBytes, -1, true),
        ["Decoder.GetChars(null, 0, 0, char[3], 0)"] = e => DecoderOf(e).GetChars(null!, 0, 0, ThreeChars, 0),
        ["Decoder.GetChars(byte[3], 0, 3, null, 0)"] = e => DecoderOf(e).GetChars(ThreeBytes, 0, 3, null!, 0),
        ["Decoder.GetChars(byte[3], -1, 0, char[3], 0)"] = e => DecoderOf(e).GetChars(ThreeBytes, -1, 0, ThreeChars, 0),
        ["Decoder.GetChars(byte[3], 0, -1, char[3], 0)"] = e => DecoderOf(e).GetChars(ThreeBytes, 0, -1, ThreeChars, 0),
        ["Decoder.GetChars(byte[3], 1, 3, char[3], 0)"] = e => DecoderOf(e).GetChars(ThreeBytes, 1, 3, ThreeChars, 0),
        ["Decoder.GetChars(byte[3], 0, 3, char[3], -1)"] = e => DecoderOf(e).GetChars(ThreeBytes, 0, 3, ThreeChars, -1),
        ["Decoder.GetChars(byte[3], 0, 3, char[3], 4)"] = e => DecoderOf(e).GetChars(ThreeBytes, 0, 3, ThreeChars, 4),
        ["Decoder.GetChars(byte[3], 0, 3, char[3], 1)"] = e => DecoderOf(e).GetChars(ThreeBytes, 0, 3, ThreeChars, 1),
        ["Decoder.GetChars(byte[3], 1, 3, char[3], 4)"] = e => DecoderOf(e).GetChars(ThreeBytes, 1, 3, ThreeChars, 4),
        ["Decoder.GetChars(null, 0, 0, char[3], 0, true)"] = e => DecoderOf(e).GetChars(null!, 0, 0, ThreeChars, 0, true),
        ["Decoder.GetChars(byte[3], 0, 3, null, 0, true)"] = e => DecoderOf(e).GetChars(ThreeBytes, 0, 3, null!, 0, true),
        ["Decoder.GetChars(byte[3], -1, 0, char[3], 0, true)"] = e => DecoderOf(e).GetChars(ThreeBytes, -1, 0, ThreeChars, 0, true),
        ["Decoder.GetChars(byte[3], 0, -1, char[3], 0, true)"] = e => DecoderOf(e).GetChars(ThreeBytes, 0, -1, ThreeChars, 0, true),
        ["Decoder.GetChars(byte[3], 1, 3, char[3], 0, true)"] = e => DecoderOf(e).GetChars(ThreeBytes, 1, 3, ThreeChars, 0, true),
        ["Decoder.GetChars(byte[3], 0, 3, char[3], -1, true)"] = e => DecoderOf(e).GetChars(ThreeBytes, 0, 3, ThreeChars, -1, true),
        ["Decoder.GetChars(byte[3], 0, 3, char[3], 4, true)"] = e => DecoderOf(e).GetChars(ThreeBytes, 0, 3, ThreeChars, 4, true),
        ["Decoder.GetChars(byte[3], 0, 3, char[3], 1, true)"] = e => DecoderOf(e).GetChars(ThreeBytes, 0, 3, ThreeChars, 1, true),
        ["Decoder.GetChars(byte[3], -1, -1, char[3], -1, true)"] = e => DecoderOf(e).GetChars(ThreeBytes, -1, -1, ThreeChars, -1, true),
        ["Decoder.GetChars((byte*)null, 0, char*, 3, true)"] = e => DecoderOf(e).GetChars(null, 0, NativeChars, 3, true),
        ["Decoder.GetChars(byte*, 3, (char*)null, 3, true)"] = e => DecoderOf(e).GetChars(NativeBytes, 3, null, 3, true),
        ["Decoder.GetChars(byte*, -1, char*, 3, true)"] = e => DecoderOf(e).GetChars(NativeBytes, -1, NativeChars, 3, true),
        ["Decoder.GetChars(byte*, 3, char*, -1, true)"] = e => DecoderOf(e).GetChars(NativeBytes, 3, NativeChars, -1, true),
        ["Decoder.GetChars(byte*, 3, char*, 2, true)"] = e => DecoderOf(e).GetChars(NativeBytes, 3, NativeChars, 2, true),
        ["Decoder.GetChars(span 3, span 2, true)"] = e => DecoderOf(e).GetChars(ThreeBytes.AsSpan(), new char[2], true),
        ["Decoder.Convert(null, 0, 0, char[3], 0, 3)"] = e => DecoderConvert(e, null!, 0, 0, ThreeChars, 0, 3),
        ["Decoder.Convert(byte[3], 0, 3, null, 0, 3)"] = e => DecoderConvert(e, ThreeBytes, 0, 3, null!, 0, 3),
        ["Decoder.Convert(byte[3], -1, 0, char[3], 0, 3)"] = e => DecoderConvert(e, ThreeBytes, -1, 0, ThreeChars, 0, 3),
        ["Decoder.Convert(byte[3], 0, -1, char[3], 0, 3)"] = e => DecoderConvert(e, ThreeBytes, 0, -1, ThreeChars, 0, 3),
        ["Decoder.Convert(byte[3], 0, 3, char[3], -1, 3)"] = e => DecoderConvert(e, ThreeBytes, 0, 3, ThreeChars, -1, 3),
        ["Decoder.Convert(byte[3], 0, 3, char[3], 0, -1)"] = e => DecoderConvert(e, ThreeBytes, 0, 3, ThreeChars, 0, -1),
        ["Decoder.Convert(byte[4], 0, 5, char[4], 0, 4)"] = e => DecoderConvert(e, new byte[4], 0, 5, new char[4], 0, 4),
        ["Decoder.Convert(byte[3], 0, 3, char[3], 1, 3)"] = e => DecoderConvert(e, ThreeBytes, 0, 3, ThreeChars, 1, 3),
        ["Decoder.Convert(byte[3], 0, 3, char[3], 3, 0)"] = e => DecoderConvert(e, ThreeBytes, 0, 3, ThreeChars, 3, 0),
        ["Decoder.Convert(byte[3], -1, -1, char[3], -1, -1)"] = e => DecoderConvert(e, ThreeBytes, -1, -1, ThreeChars, -1, -1),
        ["Decoder.Convert(byte[3], 1, 3, char[3], 1, 3)"] = e => DecoderConvert(e, ThreeBytes, 1, 3, ThreeChars, 1, 3),
        ["Decoder.Convert(byte[3], 0, -1, char[3], -1, 3)"] = e => DecoderConvert(e, ThreeBytes, 0, -1, ThreeChars, -1, 3),
        ["Decoder.Convert(byte[3], 1, 3, char[3], 0, -1)"] = e => DecoderConvert(e, ThreeBytes, 1, 3, ThreeChars, 0, -1),
        ["Decoder.Convert((byte*)null, 0, char*, 3)"] = e => DecoderConvert(e, null, 0, NativeChars, 3),
        ["Decoder.Convert(byte*, 3, (char*)null, 3)"] = e => DecoderConvert(e, NativeBytes, 3, null, 3),
        ["Decoder.Convert(byte*, -1, char*, 3)"] = e => DecoderConvert(e, NativeBytes, -1, NativeChars, 3),
        ["Decoder.Convert(byte*, 3, char*, -1)"] = e => DecoderConvert(e, NativeBytes, 3, NativeChars, -1),
        ["Decoder.Convert(byte*, 3, char*, 0)"] = e => DecoderConvert(e, NativeBytes, 3, NativeChars, 0),
    };

    private static object EncoderConvert(Encoding encoding, char[] chars, int charIndex, int charCount, byte[] bytes, int byteIndex, int byteCount)
    {
        encoding.GetEncoder().Convert(chars, charIndex, charCount, bytes, byteIndex, byteCount, true, out int charsUsed, out int bytesUsed, out bool completed);
        return (charsUsed, bytesUsed, completed);
    }

    private static object EncoderConvert(Encoding encoding, char* chars, int charCount, byte* bytes, int byteCount)
    {
        encoding.GetEncoder().Convert(chars, charCount, bytes, byteCount, true, out int charsUsed, out int bytesUsed, out bool completed);
        return (charsUsed, bytesUsed, completed);
    }

    private static object DecoderConvert(Encoding encoding, byte[] bytes, int byteIndex, int byteCount, char[] chars, int charIndex, int charCount)
    {
        encoding.GetDecoder().Convert(bytes, byteIndex, byteCount, chars, charIndex, charCount, true, out int bytesUsed, out int charsUsed, out bool completed);
        return (bytesUsed, charsUsed, completed);
    }

    private static object DecoderConvert(Encoding encoding, byte* bytes, int byteCount, char* chars, int charCount)
    {
        encoding.GetDecoder().Convert(bytes, byteCount, chars, charCount, true, out int bytesUsed, out int charsUsed, out bool completed);
        return (bytesUsed, charsUsed, completed);
    }

    // What a call gives: its result, or the type of its exception and the parameter it names.
    private static string Outcome(Encoding encoding, Func<Encoding, object?> call)
    {
        try
        {
            object? result = call(encoding);
            return result is Array array ? $"array of {array.Length}" : $"{result}";
        }
        catch (ArgumentException error)
        {
            return $"{error.GetType().Name} \"{error.ParamName}\"";
        }
    }

    public static TheoryData<string> CaseNames() => new(Cases.Keys);

    [Theory]
    [MemberData(nameof(CaseNames))]
    public void BadArgumentsThrowAsTheFrameworksCodePageDoes(string call)
    {
        Encoding theirs = CodePagesEncodingProvider.Instance.GetEncoding(850, EncoderFallback.ReplacementFallback, DecoderFallback.ReplacementFallback)!;
        Assert.Equal(Outcome(theirs, Cases[call]), Outcome(converter.CreateEncoding(), Cases[call]));
    }

    // A replacement whose characters have no byte either, in every encoding call that meets it.
    [Fact]
    public void ReplacementWithoutAByteThrowsAsTheFrameworksCodePageDoes()
    {
        var snowman = new EncoderReplacementFallback("\u2603");
        Encoding theirs = CodePagesEncodingProvider.Instance.GetEncoding(850, snowman, DecoderFallback.ReplacementFallback)!;
        Encoding ours = converter.CreateEncoding(snowman);
        var calls = new Dictionary<string, Func<Encoding, object?>>
        {
            ["GetBytes(string)"] = e => e.GetBytes("\u4e00"),
            ["GetBytes(\"a\" + pair)"] = e => e.GetBytes("a\ud83d\ude00"),
            ["GetByteCount(string)"] = e => e.GetByteCount("\u4e00"),
            ["GetBytes(span, span)"] = e => e.GetBytes("x\u4e00".AsSpan(), new byte[4]),
            ["Encoder.GetBytes"] = e => EncoderOf(e).GetBytes("\u4e00".ToCharArray(), 0, 1, new byte[4], 0, true),
            ["Encoder.GetByteCount"] = e => EncoderOf(e).GetByteCount("\u4e00".ToCharArray(), 0, 1, true),
            ["Encoder.Convert"] = e => EncoderConvert(e, "\u4e00".ToCharArray(), 0, 1, new byte[4], 0, 4),
        };
        Assert.Equal(calls.Select(call => $"{call.Key}: {Outcome(theirs, call.Value)}"),
                     calls.Select(call => $"{call.Key}: {Outcome(ours, call.Value)}"));
    }
}
