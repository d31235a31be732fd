// The .NET package beside .NET's own limit (Encoding.Latin1: one char per byte, no table) and the
// usual alternative (code page 850 from CodePagesEncodingProvider, which lacks the mapping
// file's corrections but does the same work), on the bundled German sample repeated, in the
// span and the string forms. Run by `make bench`: bench/dotnet <repository> [kernel].
using System.Diagnostics;
using System.Text;
using Velmo.Version6;

string root = args.Length > 0 ? args[0] : ".";
string kernel = Environment.GetEnvironmentVariable("VERSION6_KERNEL") ?? "fastest supported";
string cpu = File.ReadLines("/proc/cpuinfo").FirstOrDefault(line => line.StartsWith("model name"))?.Split(':', 2)[1].Trim()
    ?? Environment.ProcessorCount + " CPUs";

using var converter = new Version6ToWideCharConverter();
if (!converter.Init(Path.Combine(root, "samples", "V6"), "de", 850))
{
    Console.Error.WriteLine(converter.LastInitErrorMessage);
    return 1;
}
Encoding.RegisterProvider(CodePagesEncodingProvider.Instance);
Encoding codePage850 = Encoding.GetEncoding(850);
Encoding latin1 = Encoding.Latin1;
byte[] sample = File.ReadAllBytes(Path.Combine(root, "samples", "data", "kunden_de.dat"));

Console.WriteLine($"\n.NET {Environment.Version} Velmo.Version6, kernel {kernel}, on {cpu}; best of 5 rounds");
Console.WriteLine($"{"size",8} {"form",-7} {"package",12} {"Latin1",12} {"provider",12} {"x Latin1",9} {"x provider",11}");
foreach ((string label, int size, int count) in new[] { ("24 B", 24, 200_000), ("64 KiB", 64 << 10, 2_000), ("64 MiB", 64 << 20, 3) })
{
    byte[] source = new byte[size];
    for (int offset = 0; offset < size; offset += sample.Length)
    {
        sample.AsSpan(0, Math.Min(sample.Length, size - offset)).CopyTo(source.AsSpan(offset));
    }
    char[] buffer = new char[size];
    string? converted = null;
    var span = new Dictionary<string, Action>
    {
        ["package"] = () => converter.Convert(source, buffer),
        ["Latin1"] = () => latin1.GetChars(source, buffer),
        ["provider"] = () => codePage850.GetChars(source, buffer),
    };
    var strings = new Dictionary<string, Action>
    {
        ["package"] = () => converter.Convert(source, ref converted),
        ["Latin1"] = () => GC.KeepAlive(latin1.GetString(source)),
        ["provider"] = () => GC.KeepAlive(codePage850.GetString(source)),
    };
    foreach ((string form, Dictionary<string, Action> ways) in new[] { ("span", span), ("string", strings) })
    {
        var best = ways.Keys.ToDictionary(name => name, _ => double.MaxValue);
        // A quarter of a second of each first: tiered compilation starts with unoptimised code and
        // replaces it in the background, later still on a busy machine.
        foreach (Action way in ways.Values)
        {
            for (var warmUp = Stopwatch.StartNew(); warmUp.ElapsedMilliseconds < 250;)
            {
                way();
            }
        }
        for (int round = 0; round < 5; round++)
        {
            // By turns, so that a change in the machine's load falls on all alike.
            foreach ((string name, Action way) in ways)
            {
                way();
                var watch = Stopwatch.StartNew();
                for (int i = 0; i < count; i++)
                {
                    way();
                }
                best[name] = Math.Min(best[name], watch.Elapsed.TotalSeconds / count);
            }
        }
        string Figure(double seconds) => size < 4096 ? $"{seconds * 1e9,9:F0} ns" : $"{size / seconds / 1e9,7:F2} GB/s";
        // Ratios are speed-ups: above 1, the package is faster.
        Console.WriteLine($"{label,8} {form,-7} {Figure(best["package"]),12} {Figure(best["Latin1"]),12} {Figure(best["provider"]),12} " +
                          $"{best["Latin1"] / best["package"],9:F2} {best["provider"] / best["package"],11:F2}");
    }
}
return 0;
