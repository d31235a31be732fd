namespace Velmo.Version6.Tests;

// Many threads convert on one Ready object at once, in every form; each result is checked.
public sealed class ConcurrencyTests
{
    [Fact]
    public void ManyThreadsConvertOnOneObject()
    {
        using var converter = SampleFile.NewReadyConverter();
        var random = new Random(6);
        byte[][] inputs = Enumerable.Range(0, 16).Select(i =>
        {
            byte[] input = new byte[1 + random.Next(70_000)];
            random.NextBytes(input);
            return input;
        }).ToArray();
        // The expected results, converted one at a time before the threads start.
        string[] expected = inputs.Select(input => converter.ConvertOrFail(input)).ToArray();
        byte[][] expectedBack = expected.Select(text =>
        {
            byte[] back = new byte[text.Length];
            Assert.True(converter.ConvertToVersion6(text, back, out _, out _));
            return back;
        }).ToArray();

        const int threads = 8;
        const int rounds = 200;
        using var start = new Barrier(threads);
        var failures = new System.Collections.Concurrent.ConcurrentBag<string>();
        Thread[] workers = Enumerable.Range(0, threads).Select(t => new Thread(() =>
        {
            start.SignalAndWait();
            char[] buffer = new char[70_000];
            byte[] back = new byte[70_000];
            for (int round = 0; round < rounds; round++)
            {
                int i = (t + round) % inputs.Length;
                string? converted = null;
                if (!converter.Convert(inputs[i], ref converted) || converted != expected[i])
                {
                    failures.Add($"thread {t} round {round}: string form");
                }
                if (!converter.Convert(inputs[i], buffer) || !buffer.AsSpan(0, inputs[i].Length).SequenceEqual(expected[i]))
                {
                    failures.Add($"thread {t} round {round}: span form");
                }
                if (!converter.ConvertToVersion6(expected[i], back, out _, out _)
                    || !back.AsSpan(0, inputs[i].Length).SequenceEqual(expectedBack[i]))
                {
                    failures.Add($"thread {t} round {round}: way back");
                }
            }
        })).ToArray();
        foreach (Thread worker in workers)
        {
            worker.Start();
        }
        foreach (Thread worker in workers)
        {
            worker.Join();
        }
        Assert.Empty(failures);
    }
}
