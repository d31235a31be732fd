using System.Runtime.CompilerServices;
using System.Text;

namespace Velmo.Version6.Tests;

// Counts native converters, which every test creates: these tests run alone, after the others.
[CollectionDefinition(nameof(LifetimeTests), DisableParallelization = true)]
public sealed class LifetimeCollection;

// Every native converter is released exactly once, whether by Dispose, by the finaliser or by
// both, never while an encoding or a call still uses it, and a failed Init keeps none.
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

    // A converter that is initialised and used once, then left to the collector with its encoding.
    [MethodImpl(MethodImplOptions.NoInlining)]
    private static Encoding EncodingOfAnAbandonedConverter()
    {
        var converter = SampleFile.NewReadyConverter();
        Assert.Equal(SampleFile.Text, converter.ConvertOrFail(SampleFile.Bytes));
        return converter.CreateEncoding();
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    private static WeakReference EncodingOfADisposedConverter(long before)
    {
        Encoding encoding;
        using (var converter = SampleFile.NewReadyConverter())
        {
            encoding = converter.CreateEncoding();
        }
        // Disposed, yet the encoding holds the native converter and works.
        Assert.Equal(before + 1, NativeCount.LiveConverters);
        Assert.Equal(SampleFile.Text, encoding.GetString(SampleFile.Bytes));
        Assert.Equal(SampleFile.Bytes, encoding.GetBytes(SampleFile.Text));
        return new WeakReference(encoding);
    }

    [Fact]
    public void EncodingOutlivesItsReclaimedConverter()
    {
        long before = SettledCount();
        Encoding encoding = EncodingOfAnAbandonedConverter();
        // The converter object is finalised here; the native converter is not.
        SettledCount();
        Assert.Equal(SampleFile.Text, encoding.GetString(SampleFile.Bytes));
        Assert.Equal(SampleFile.Bytes, encoding.GetBytes(SampleFile.Text));
        Assert.Equal(before + 1, NativeCount.LiveConverters);
        GC.KeepAlive(encoding);
    }

    [Fact]
    public void EncodingOutlivesDisposeAndReleasesTheConverterWhenUnreachable()
    {
        long before = SettledCount();
        WeakReference encoding = EncodingOfADisposedConverter(before);
        Assert.Equal(before, SettledCount());
        Assert.False(encoding.IsAlive);
    }

    // Converters used and abandoned without Dispose, with and without an encoding, while another
    // thread collects and finalises all the time: no call may find its native converter released,
    // and every native converter is released in the end.
    [Fact]
    public void GarbageCollectionStormWhileConvertersAreAbandoned()
    {
        long before = SettledCount();
        byte[] source = new byte[64 * 1024];
        for (int i = 0; i < source.Length; i += SampleFile.Bytes.Length)
        {
            SampleFile.Bytes.AsSpan(0, Math.Min(SampleFile.Bytes.Length, source.Length - i)).CopyTo(source.AsSpan(i));
        }
        string expected = new Func<string>(() =>
        {
            using var converter = SampleFile.NewReadyConverter();
            return converter.ConvertOrFail(source);
        })();

        var failures = new System.Collections.Concurrent.ConcurrentQueue<string>();
        using var stop = new CancellationTokenSource();
        var collector = new Thread(() =>
        {
            while (!stop.IsCancellationRequested)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        });
        collector.Start();
        try
        {
            Parallel.For(0, 600, new ParallelOptions { MaxDegreeOfParallelism = 3 }, round =>
            {
                try
                {
                    string? converted = null;
                    // Not disposed, and unreachable as soon as Convert has read its handle.
                    if (!new Version6ToWideCharConverter().Init(SampleV6, "de", 850))
                    {
                        failures.Enqueue($"round {round}: Init failed");
                    }
                    var converter = SampleFile.NewReadyConverter();
                    if (!converter.Convert(source, ref converted) || converted != expected)
                    {
                        failures.Enqueue($"round {round}: Convert gave another text");
                    }
                    Encoding encoding = EncodingOfAnAbandonedConverter();
                    if (encoding.GetString(source) != expected)
                    {
                        failures.Enqueue($"round {round}: the encoding gave another text");
                    }
                }
                catch (Exception error)
                {
                    failures.Enqueue($"round {round}: {error.GetType().Name}: {error.Message}");
                }
            });
        }
        finally
        {
            stop.Cancel();
            collector.Join();
        }
        Assert.Empty(failures);
        Assert.Equal(before, SettledCount());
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
