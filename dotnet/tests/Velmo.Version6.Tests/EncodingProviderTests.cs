using System.Text;
using System.Xml;

namespace Velmo.Version6.Tests;

// Version6EncodingProvider: the encoding found by a name of the caller's choosing, by
// Encoding.GetEncoding and so by XML readers and the console. A provider stays registered for
// the rest of the process, so each test registers a name of its own.
public sealed class EncodingProviderTests : IDisposable
{
    private readonly Version6ToWideCharConverter converter = SampleFile.NewReadyConverter();

    public void Dispose() => converter.Dispose();

    [Fact]
    public void ProviderOffersTheEncodingUnderTheCallersName()
    {
        var provider = new Version6EncodingProvider(converter, "x-version6-lookup-test");
        Encoding.RegisterProvider(provider);
        Encoding encoding = Encoding.GetEncoding("X-Version6-Lookup-Test");
        Assert.Same(provider.Encoding, encoding);
        Assert.Equal(SampleFile.Text, encoding.GetString(SampleFile.Bytes));
        Assert.Equal(("x-version6-lookup-test", "x-version6-lookup-test", "x-version6-lookup-test"),
                     (encoding.WebName, encoding.BodyName, encoding.HeaderName));
        Assert.Null(provider.GetEncoding(850));
        Assert.Null(provider.GetEncoding("ibm850"));

        // With other fallbacks, as the framework's own lookups offer them.
        Encoding strict = Encoding.GetEncoding("x-version6-lookup-test", EncoderFallback.ExceptionFallback, DecoderFallback.ExceptionFallback);
        Assert.Throws<EncoderFallbackException>(() => strict.GetBytes("\u0416"));

        // The converter may go: the provider's encoding holds the native converter.
        converter.Dispose();
        Assert.Equal(SampleFile.Text, Encoding.GetEncoding("x-version6-lookup-test").GetString(SampleFile.Bytes));
    }

    [Fact]
    public void XmlDeclaringTheProvidersNameReadsBack()
    {
        Encoding.RegisterProvider(new Version6EncodingProvider(converter, "x-version6-xml-test"));
        var stream = new MemoryStream();
        using (XmlWriter writer = XmlWriter.Create(stream, new XmlWriterSettings { Encoding = Encoding.GetEncoding("x-version6-xml-test") }))
        {
            writer.WriteElementString("text", SampleFile.Text);
        }
        Assert.Contains("encoding=\"x-version6-xml-test\"", Encoding.ASCII.GetString(stream.ToArray()));

        // The reader finds the encoding by the name in the declaration.
        stream.Position = 0;
        using XmlReader reader = XmlReader.Create(stream);
        reader.MoveToContent();
        Assert.Equal(SampleFile.Text.ReplaceLineEndings("\n"), reader.ReadElementContentAsString());
    }

    [Fact]
    public void ConsoleOutputEncodingTakesTheProvidersEncoding()
    {
        Encoding.RegisterProvider(new Version6EncodingProvider(converter, "x-version6-console-test"));
        Encoding previous = Console.OutputEncoding;
        try
        {
            Console.OutputEncoding = Encoding.GetEncoding("x-version6-console-test");
            Assert.Equal("x-version6-console-test", Console.OutputEncoding.WebName);
            Assert.Equal([0x81, 21], Console.OutputEncoding.GetBytes("\u00fc\u00a7"));
            Console.Out.Write("");
            Console.Out.Flush();
        }
        finally
        {
            Console.OutputEncoding = previous;
        }
    }

    [Fact]
    public void ProviderNeedsAReadyConverterAndAName()
    {
        using var empty = new Version6ToWideCharConverter();
        Assert.Throws<InvalidOperationException>(() => new Version6EncodingProvider(empty, "x-version6-none"));
        Assert.Throws<ArgumentException>(() => new Version6EncodingProvider(converter, " "));
        Assert.Throws<ArgumentNullException>(() => new Version6EncodingProvider(converter, null!));
    }
}
