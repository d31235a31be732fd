using System.Runtime.CompilerServices;

namespace Velmo.Version6.Tests;

// Counts native converters, which every test creates: these tests run alone, after the others.
[CollectionDefinition(nameof(LifetimeTests), DisableParallelization = true)]
public sealed class LifetimeCollection;

// Every native converter is released exactly once, whether by Dispose, by the finaliser or by
// both, and a failed Init keeps none.
[Collection(nameof(LifetimeTests))]
public sealed class LifetimeTests
{
    private static readonly string SampleV6 = Repository.SampleV6;

    // Converters that other tests left to the finaliser are released first.
    private static long SettledCount()
    {
        for (int i = 0; i < 2; i++)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        return NativeCount.LiveConverters;
    }

    // In a method of its own, so that nothing on the caller's stack keeps the objects alive.
    [MethodImpl(MethodImplOptions.NoInlining)]
    private static WeakReference[] Abandon(int count, bool dispose)
    {
        var objects = new WeakReference[count];
        for (int i = 0; i < count; i++)
        {
            var converter = SampleFile.NewReadyConverter();
            if (dispose)
            {
                converter.Dispose();
            }
            objects[i] = new WeakReference(converter);
        }
        return objects;
    }

    [Theory]
    [InlineData(false)]
    [InlineData(true)]
    public void FinaliserReleasesEachConverterOnce(bool disposedFirst)
    {
        long before = SettledCount();
        WeakReference[] objects = Abandon(8, disposedFirst);
        Assert.Equal(disposedFirst ? before : before + 8, NativeCount.LiveConverters);

        long after = SettledCount();
        Assert.All(objects, reference => Assert.False(reference.IsAlive));
        // Fewer than before would mean a converter released twice.
        Assert.Equal(before, after);
    }

    [Fact]
    public void DisposeReleasesAtOnce()
    {
        long before = SettledCount();
        var converter = new Version6ToWideCharConverter();
        Assert.Equal(before, NativeCount.LiveConverters);
        Assert.True(converter.Init(SampleV6, "de", 850));
        Assert.Equal(before + 1, NativeCount.LiveConverters);
        converter.Dispose();
        Assert.Equal(before, NativeCount.LiveConverters);
        converter.Dispose();
        Assert.Equal(before, NativeCount.LiveConverters);
    }

    [Fact]
    public void FailedAndRefusedInitKeepNoConverter()
    {
        long before = SettledCount();
        using var converter = new Version6ToWideCharConverter();
        Assert.False(converter.Init(SampleV6, "xx", 850));
        Assert.False(converter.Init(SampleV6, "de", 65001));
        Assert.Equal(before, NativeCount.LiveConverters);
        Assert.True(converter.Init(SampleV6, "de", 850));
        Assert.False(converter.Init(SampleV6, "de", 850));
        Assert.Equal(before + 1, NativeCount.LiveConverters);
    }
}
