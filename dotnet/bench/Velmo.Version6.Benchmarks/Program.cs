using BenchmarkDotNet.Running;
using Velmo.Version6.Benchmarks;

BenchmarkRunner.Run<ConversionBenchmarks>(args: args);
