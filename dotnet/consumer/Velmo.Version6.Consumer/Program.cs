// Converts Version 6 files to UTF-8 on standard output:
//   Velmo.Version6.Consumer V6_FOLDER LANGUAGE CODE_PAGE FILE...
using System.Text;
using Velmo.Version6;

if (args.Length < 4 || !int.TryParse(args[2], out int codePage))
{
    Console.Error.WriteLine("usage: Velmo.Version6.Consumer V6_FOLDER LANGUAGE CODE_PAGE FILE...");
    return 2;
}

using var converter = new Version6ToWideCharConverter();
if (!converter.Init(args[0], args[1], codePage))
{
    Console.Error.WriteLine($"error: {converter.LastInitErrorMessage}");
    return 1;
}

using Stream output = Console.OpenStandardOutput();
foreach (string file in args[3..])
{
    string? text = null;
    if (!converter.Convert(File.ReadAllBytes(file), ref text))
    {
        Console.Error.WriteLine($"error: {file}: not converted");
        return 1;
    }
    output.Write(Encoding.UTF8.GetBytes(text));
}
return 0;
