namespace Velmo.Version6.Tests;

// The object's states: Empty (after construction, a failed Init, Dispose) and Ready (after a
// successful Init). The third state a converter class of this kind can have, Stalled (a converter
// held but not ready, after an exception inside the native Init), cannot arise here: the native
// library catches every failure of its Init, reports it as false and leaves nothing
// half-initialised, so this class releases the converter and stays Empty (see
// FailuresInsideTheNativeInitLeaveTheObjectEmpty).
public sealed class StateTableTests : IDisposable
{
    private const string Sentinel = "left as it was";

    private readonly Version6Folder folder = new();
    private readonly Version6ToWideCharConverter converter = new();

    public StateTableTests()
    {
        folder.WriteMapping("de", "21\t167\n");
        folder.WriteMapping("fr", "21\t182\n");
    }

    public void Dispose()
    {
        converter.Dispose();
        folder.Dispose();
    }

    private static string? Converted(Version6ToWideCharConverter converter, byte[]? source)
    {
        string? converted = Sentinel;
        return converter.Convert(source, ref converted) ? converted : null;
    }

    [Fact]
    public void EmptyObjectConvertsNothingAndLeavesTheResultAsItWas()
    {
        string? converted = Sentinel;
        Assert.False(converter.Convert([0x41], ref converted));
        Assert.Equal(Sentinel, converted);
        Assert.False(converter.IsReady);
    }

    [Fact]
    public void InitMakesTheObjectReady()
    {
        Assert.True(converter.Init(folder.Path, "de", 850));
        Assert.True(converter.IsReady);
        Assert.Equal(InitError.None, converter.LastInitError);
        Assert.Equal("", converter.LastInitErrorMessage);
        Assert.Equal("A\u00a7\u00c7", Converted(converter, [0x41, 21, 0x80]));
    }

    [Fact]
    public void SecondInitReturnsFalseAndTheFirstStaysInForce()
    {
        Assert.True(converter.Init(folder.Path, "de", 850));
        Assert.False(converter.Init(folder.Path, "fr", 437));
        Assert.Equal(InitError.AlreadyInitialized, converter.LastInitError);
        Assert.True(converter.IsReady);
        // Still German on code page 850: 21 -> section sign (not the French pilcrow), 0x9b -> o with stroke.
        Assert.Equal("\u00a7\u00f8", Converted(converter, [21, 0x9b]));
    }

    [Fact]
    public void InitAfterAFailedInitIsAttemptedAfresh()
    {
        Assert.False(converter.Init(folder.Path, "it", 850));
        Assert.Equal(InitError.FileNotFound, converter.LastInitError);
        Assert.False(converter.IsReady);
        Assert.Null(Converted(converter, [0x41]));

        Assert.True(converter.Init(folder.Path, "de", 850));
        Assert.Equal(InitError.None, converter.LastInitError);
        Assert.Equal("\u00a7", Converted(converter, [21]));
    }

    [Fact]
    public void ConvertAfterDisposeReturnsFalseAndLeavesTheResultAsItWas()
    {
        Assert.True(converter.Init(folder.Path, "de", 850));
        converter.Dispose();
        string? converted = Sentinel;
        Assert.False(converter.Convert([0x41], ref converted));
        Assert.Equal(Sentinel, converted);
        Assert.False(converter.Convert([0x41], new char[1]));
        Assert.Equal(-1, converter.ConvertToUtf8([0x41], new byte[3]));
        Assert.False(converter.ConvertToVersion6("A", new byte[1], out _, out _));
    }

    [Fact]
    public void DisposeAnyNumberOfTimesThenInitWorksAgain()
    {
        converter.Dispose();
        Assert.True(converter.Init(folder.Path, "de", 850));
        converter.Dispose();
        converter.Dispose();
        Assert.False(converter.IsReady);
        Assert.True(converter.Init(folder.Path, "fr", 850));
        Assert.Equal("\u00b6", Converted(converter, [21]));
    }

    [Theory]
    [InlineData(null)]
    [InlineData(new byte[0])]
    public void NullOrEmptySourceOnAReadyObjectGivesTrueAndTheEmptyString(byte[]? source)
    {
        Assert.True(converter.Init(folder.Path, "de", 850));
        Assert.Equal("", Converted(converter, source));
    }

    [Fact]
    public void NullOrEmptySourceOnAnEmptyObjectGivesFalse()
    {
        Assert.Null(Converted(converter, null));
        Assert.Null(Converted(converter, []));
    }

    [Theory]
    [InlineData("unsupported code page", "de", 65001, InitError.UnsupportedCodePage)]
    [InlineData("missing mapping file", "xx", 850, InitError.FileNotFound)]
    [InlineData("unsafe language code", "../de", 850, InitError.UnsafeLanguageCode)]
    public void FailuresInsideTheNativeInitLeaveTheObjectEmpty(string what, string language, int codePage, InitError error)
    {
        Assert.False(converter.Init(folder.Path, language, codePage), what);
        Assert.Equal(error, converter.LastInitError);
        Assert.False(converter.IsReady);
        Assert.Null(Converted(converter, [0x41]));
    }
}
