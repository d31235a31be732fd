using BenchmarkDotNet.Configs;
using BenchmarkDotNet.Jobs;

namespace Velmo.Version6.Benchmarks;

// Few iterations, so that a run takes minutes. Two jobs: the runtime's default garbage collector
// settings, under which each string of 64 KiB bytes (128 KiB of chars) lands in the large object
// heap and every few such strings cost a full collection; and the same with the large object
// threshold raised to 2 MiB (an application's own setting, System.GC.LOHThreshold), which shows
// what the conversions cost rather than the collector. Ratios compare with the baseline of the
// same job and size.
public sealed class ShortRunConfig : ManualConfig
{
    public ShortRunConfig()
    {
        Job shortRun = Job.Default.WithLaunchCount(1).WithWarmupCount(2).WithIterationCount(8);
        AddJob(shortRun.WithId("default GC"));
        AddJob(shortRun.WithEnvironmentVariable("DOTNET_GCLOHThreshold", "0x200000").WithId("LOH from 2 MiB"));
    }
}
