using System.Reflection;
using System.Text;
using BenchmarkDotNet.Attributes;

namespace Velmo.Version6.Benchmarks;

// Converting German-like Version 6 text (the bundled sample, repeated) in code page 850 with the
// sample's mapping file, by each way a .NET program has. The baseline is what a .NET developer
// would write without this package: the code pages provider's GetString, then the mapping
// file's fixes.
[Config(typeof(ShortRunConfig)), MemoryDiagnoser]
public class ConversionBenchmarks
{
    private static readonly string Root = typeof(ConversionBenchmarks).Assembly.GetCustomAttributes<AssemblyMetadataAttribute>()
        .Single(attribute => attribute.Key == "RepositoryRoot").Value!;

    private Version6ToWideCharConverter converter = null!;
    private Encoding version6 = null!;
    private Encoding codePage850 = null!;
    private (char From, char To)[] fixes = null!;
    private char[] table = null!;
    private byte[] source = null!;
    private char[] buffer = null!;

    [Params(24, 4 * 1024, 64 * 1024, 64 * 1024 * 1024)]
    public int Size { get; set; }

    [GlobalSetup]
    public void Setup()
    {
        string v6 = Path.Combine(Root, "samples", "V6");
        converter = new Version6ToWideCharConverter();
        if (!converter.Init(v6, "de", 850))
        {
            throw new InvalidOperationException(converter.LastInitErrorMessage);
        }
        version6 = converter.CreateEncoding();

        Encoding.RegisterProvider(CodePagesEncodingProvider.Instance);
        codePage850 = Encoding.GetEncoding(850);
        // The mapping file read as a .NET developer would: each byte's code page 850 character
        // is replaced by the character the file gives.
        fixes = File.ReadLines(Path.Combine(v6, "FONTS", "V6DataToWideChar_de.ASC"))
            .Select(line => line.Split((char[])['\t', ' '], StringSplitOptions.RemoveEmptyEntries))
            .Where(fields => fields.Length >= 2)
            .Select(fields => (codePage850.GetString([byte.Parse(fields[0])])[0], (char)int.Parse(fields[1])))
            .ToArray();

        table = codePage850.GetChars(Enumerable.Range(0, 256).Select(value => (byte)value).ToArray());
        foreach ((char from, char to) in fixes)
        {
            table[Array.IndexOf(table, from)] = to;
        }

        byte[] sample = File.ReadAllBytes(Path.Combine(Root, "samples", "data", "kunden_de.dat"));
        source = new byte[Size];
        for (int offset = 0; offset < Size; offset += sample.Length)
        {
            sample.AsSpan(0, Math.Min(sample.Length, Size - offset)).CopyTo(source.AsSpan(offset));
        }
        buffer = new char[Size];

        // Every way must give the same text, or the figures compare different work.
        string expected = ManagedLoop();
        if (ProviderThenFixes() != expected || ConvertToString() != expected || EncodingGetString() != expected)
        {
            throw new InvalidOperationException("the conversions disagree");
        }
    }

    [GlobalCleanup]
    public void Cleanup() => converter.Dispose();

    [Benchmark(Baseline = true, Description = "provider 850 GetString + fixes")]
    public string ProviderThenFixes()
    {
        string text = codePage850.GetString(source);
        foreach ((char from, char to) in fixes)
        {
            text = text.Replace(from, to);
        }
        return text;
    }

    [Benchmark(Description = "Convert(byte[], ref string)")]
    public string ConvertToString()
    {
        string? converted = null;
        converter.Convert(source, ref converted);
        return converted!;
    }

    [Benchmark(Description = "Convert(span, span)")]
    public char[] ConvertToSpan()
    {
        converter.Convert(source, buffer);
        return buffer;
    }

    [Benchmark(Description = "our Encoding.GetString")]
    public string EncodingGetString() => version6.GetString(source);

    // The runtime's limit: widening each byte to a char, with no table at all.
    [Benchmark(Description = "Latin1.GetChars(span, span)")]
    public char[] Latin1GetChars()
    {
        Encoding.Latin1.GetChars(source, buffer);
        return buffer;
    }

    [Benchmark(Description = "Latin1.GetString")]
    public string Latin1GetString() => Encoding.Latin1.GetString(source);

    [Benchmark(Description = "managed loop over char[256]")]
    public string ManagedLoop() =>
        string.Create(source.Length, (source, table), static (destination, state) =>
        {
            byte[] bytes = state.source;
            char[] entries = state.table;
            for (int i = 0; i < destination.Length; i++)
            {
                destination[i] = entries[bytes[i]];
            }
        });
}
