namespace Velmo.Version6.Tests;

// The code pages by name, against the code page data's own index and the table of spellings the
// library's and the Python package's tests read too.
public sealed class CodePageNameTests
{
    [Fact]
    public void SupportedPagesAreThoseOfTheDataIndexWithNamesThatLeadBack()
    {
        var index = File.ReadAllLines(Path.Combine(Repository.CodePageData, "INDEX.tsv")).Skip(1)
            .Select(line => line.Split('\t')).Select(fields => (int.Parse(fields[0]), fields[1])).ToList();
        Assert.Equal(index, Version6CodePages.Supported.Select(page => (page.Number, page.Description)).ToList());
        foreach (Version6CodePage page in Version6CodePages.Supported)
        {
            Assert.NotEmpty(page.Names);
            foreach (string name in page.Names.Concat(page.Names.Select(name => name.ToUpperInvariant())))
            {
                Assert.True(Version6CodePages.TryGetNumber(name, out int number), name);
                Assert.Equal(page.Number, number);
            }
        }
    }

    [Fact]
    public void SpellingsGiveThePagesTheLibraryGives()
    {
        var cases = File.ReadAllText(Repository.CodePageSpellings).Split('\n')
            .Where(line => line.Length > 0 && !line.StartsWith('#')).ToList();
        Assert.NotEmpty(cases);
        foreach (string line in cases)
        {
            int tab = line.IndexOf('\t');
            string expected = line[..tab];
            string spelling = line[(tab + 1)..];
            bool inRange = long.TryParse(expected, out long number) && number is >= int.MinValue and <= int.MaxValue;
            Assert.True(inRange == Version6CodePages.TryGetNumber(spelling, out int codePage), $"\"{spelling}\"");
            Assert.Equal(inRange ? number : 0, codePage);
        }
    }

    [Theory]
    [InlineData("cp850\0x")]
    [InlineData("cp\ud800")]
    public void NulAndLoneSurrogatesAreNoPartOfAName(string name)
    {
        Assert.False(Version6CodePages.TryGetNumber(name, out _));
    }
}
