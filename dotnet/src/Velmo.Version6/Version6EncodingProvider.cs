using System.Text;

namespace Velmo.Version6;

/// <summary>
/// Offers the <see cref="Encoding"/> of a ready <see cref="Version6ToWideCharConverter"/> under a
/// name of the caller's choosing: once registered with <see cref="Encoding.RegisterProvider"/>,
/// <see cref="Encoding.GetEncoding(string)"/> with that name returns it, and so does everything
/// that looks encodings up by name (an XML reader reading a declaration, for instance).
/// </summary>
/// <example>
/// <code>
/// Encoding.RegisterProvider(new Version6EncodingProvider(converter, "x-version6-de"));
/// Console.OutputEncoding = Encoding.GetEncoding("x-version6-de");
/// </code>
/// </example>
/// <remarks>
/// The encoding gives the name as its <see cref="Encoding.WebName"/>, <see cref="Encoding.BodyName"/>
/// and <see cref="Encoding.HeaderName"/>, so that what it writes (an XML declaration, say) names
/// it. Like every encoding from <see cref="Version6ToWideCharConverter.CreateEncoding(EncoderFallback)"/>
/// it holds the native converter itself, for as long as the provider is registered. Names are
/// matched without regard to case; code page numbers are left to the framework, so
/// <c>Encoding.GetEncoding(850)</c> stays the code page's own encoding.
/// </remarks>
public sealed class Version6EncodingProvider : EncodingProvider
{
    /// <summary>Offers <paramref name="converter"/>'s encoding as <paramref name="name"/>.</summary>
    /// <param name="converter">A ready converter; it may be disposed afterwards.</param>
    /// <param name="name">The name; it takes precedence over the framework's names, so choose one that is not one of theirs, such as <c>x-version6-de</c>.</param>
    /// <param name="encoderFallback">The encoder fallback; null for the default.</param>
    /// <exception cref="InvalidOperationException"><paramref name="converter"/> is not ready.</exception>
    public Version6EncodingProvider(Version6ToWideCharConverter converter, string name, EncoderFallback? encoderFallback = null)
    {
        ArgumentNullException.ThrowIfNull(converter);
        ArgumentException.ThrowIfNullOrWhiteSpace(name);
        Name = name;
        Encoding = converter.CreateEncoding(encoderFallback, name);
    }

    /// <summary>The name the encoding is offered under.</summary>
    public string Name { get; }

    /// <summary>The encoding offered.</summary>
    public Encoding Encoding { get; }

    /// <inheritdoc />
    public override Encoding? GetEncoding(string name) =>
        string.Equals(name, Name, StringComparison.OrdinalIgnoreCase) ? Encoding : null;

    /// <inheritdoc />
    public override Encoding? GetEncoding(int codepage) => null;
}
