using System.Net.Mail;
using System.Reflection;
using System.Text;
using System.Xml;

namespace Velmo.Version6.Tests;

// The encoding where .NET's own libraries use it: its properties, mail and XML.
public sealed class EncodingInteropTests : IDisposable
{
    private const string GermanText = "Gr\u00fc\u00dfe aus K\u00f6ln, \u00a7 3";

    private readonly Version6Folder folder = new();
    private readonly Version6ToWideCharConverter converter = SampleFile.NewReadyConverter();

    public void Dispose()
    {
        converter.Dispose();
        folder.Dispose();
    }

    private Encoding EncodingOfCodePage(int codePage)
    {
        folder.WriteMapping("xx", "");
        using var plain = new Version6ToWideCharConverter();
        Assert.True(plain.Init(folder.Path, "xx", codePage), plain.LastInitErrorMessage);
        return plain.CreateEncoding();
    }

    // The framework's encoding of a code page: from the code pages provider, or built in.
    private static Encoding FrameworkEncoding(int codePage) =>
        CodePagesEncodingProvider.Instance.GetEncoding(codePage) ?? Encoding.GetEncoding(codePage);

    [Fact]
    public void EveryPropertyHasAValue()
    {
        Encoding encoding = converter.CreateEncoding();
        foreach (PropertyInfo property in typeof(Encoding).GetProperties(BindingFlags.Public | BindingFlags.Instance))
        {
            if (property.PropertyType == typeof(ReadOnlySpan<byte>))
            {
                continue; // Preamble: not readable through reflection; checked elsewhere.
            }
            object? value = property.GetValue(encoding);
            Assert.True(value is not null, property.Name);
        }
    }

    // Names and properties are those of the code page the table was seeded from.
    [Theory]
    [InlineData(850, "ibm850")]
    [InlineData(437, "IBM437")]
    [InlineData(1252, "Windows-1252")]
    [InlineData(20127, "us-ascii")]
    [InlineData(28591, "iso-8859-1")]
    public void PropertiesAreThoseOfTheCodePage(int codePage, string webName)
    {
        Encoding ours = EncodingOfCodePage(codePage);
        Encoding framework = FrameworkEncoding(codePage);
        Assert.Equal(webName, ours.WebName, ignoreCase: true);
        Assert.Equal(
            (framework.WebName, framework.BodyName, framework.HeaderName, framework.WindowsCodePage, framework.IsBrowserDisplay,
             framework.IsBrowserSave, framework.IsMailNewsDisplay, framework.IsMailNewsSave, framework.CodePage),
            (ours.WebName, ours.BodyName, ours.HeaderName, ours.WindowsCodePage, ours.IsBrowserDisplay,
             ours.IsBrowserSave, ours.IsMailNewsDisplay, ours.IsMailNewsSave, ours.CodePage));
        Assert.True(ours.IsSingleByte);
        Assert.Contains(codePage.ToString(), ours.EncodingName);
    }

    // Code page 20127 is Windows' table: bytes 0x80-0xFF read as the byte without its high bit,
    // where .NET's ASCIIEncoding reads '?'; the way back writes only 0x00-0x7F.
    [Fact]
    public void UsAsciiReadsHighBytesWithoutTheirHighBit()
    {
        Encoding ours = EncodingOfCodePage(20127);
        Encoding framework = FrameworkEncoding(20127);
        Assert.IsAssignableFrom<ASCIIEncoding>(framework);
        byte[] high = [0xBC, 0xF3, 0xE3, 0xF2, 0xE9, 0xF0, 0xF4, 0xBE];
        Assert.Equal("<script>", ours.GetString(high));
        Assert.Equal("????????", framework.GetString(high));

        byte[] low = Bytes.All[..0x80];
        Assert.Equal(framework.GetString(low), ours.GetString(low));
        Assert.Equal(ours.GetString(low), ours.GetString(Bytes.All[0x80..]));
        Assert.Equal(low, ours.GetBytes(ours.GetString(Bytes.All[0x80..])));
    }

    [Fact]
    public void SurrogatePairWithoutAByteIsReportedAsThePair()
    {
        Encoding strict = converter.CreateEncoding(EncoderFallback.ExceptionFallback);
        var error = Assert.Throws<EncoderFallbackException>(() => strict.GetBytes("ab\ud83d\ude00"));
        Assert.Equal(('\ud83d', '\ude00', '\0', 2), (error.CharUnknownHigh, error.CharUnknownLow, error.CharUnknown, error.Index));
        Assert.True(error.IsUnknownSurrogate());
    }

    [Fact]
    public void MailAlternateViewCarriesTheTextInTheEncoding()
    {
        Encoding encoding = converter.CreateEncoding();
        using var message = new MailMessage("from@example.com", "to@example.com") { Subject = GermanText, SubjectEncoding = encoding };
        var view = AlternateView.CreateAlternateViewFromString(GermanText, encoding, "text/plain");
        Assert.Equal("ibm850", view.ContentType.CharSet);
        message.AlternateViews.Add(view);

        // Delivered into a folder, as a mail server would receive it.
        using var client = new SmtpClient { DeliveryMethod = SmtpDeliveryMethod.SpecifiedPickupDirectory, PickupDirectoryLocation = folder.Path };
        client.Send(message);
        string mail = File.ReadAllText(Directory.GetFiles(folder.Path, "*.eml").Single());
        // Quoted-printable: 0x81 is u with diaeresis, 0xE1 sharp s, 0x94 o with diaeresis, and
        // 0x15 the section sign, as the sample's mapping file has it.
        Assert.Contains("Content-Type: text/plain; charset=ibm850", mail);
        Assert.Contains("\r\n\r\nGr=81=E1e aus K=94ln, =15 3", mail);
        Assert.Contains("Subject: =?ibm850?Q?Gr=81=E1e_aus_K=94ln=2C_=15_3?=", mail);
    }

    [Fact]
    public void XmlWriterWritesAsTheFrameworksCodePageDoes()
    {
        static byte[] Write(Encoding encoding)
        {
            var stream = new MemoryStream();
            using (XmlWriter writer = XmlWriter.Create(stream, new XmlWriterSettings { Encoding = encoding }))
            {
                // U+0416 has no byte: the writer puts a character reference in its place.
                writer.WriteElementString("text", GermanText + " \u0416 \ud83d\ude00");
            }
            return stream.ToArray();
        }
        byte[] ours = Write(EncodingOfCodePage(850));
        Assert.Equal(Write(FrameworkEncoding(850)), ours);
        Assert.Contains("encoding=\"ibm850\"", Encoding.ASCII.GetString(ours));
        Assert.Contains("&#x416;", Encoding.ASCII.GetString(ours));
    }
}
