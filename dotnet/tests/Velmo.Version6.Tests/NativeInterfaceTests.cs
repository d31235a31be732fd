using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;

namespace Velmo.Version6.Tests;

// The package's copies of the C interface (the P/Invoke declarations, InitError, the structures
// they pass) against version6.h itself, so that a change on either side that the other does not
// follow fails here rather than in a caller's process.
public sealed unsafe partial class NativeInterfaceTests
{
    // The .NET types that may stand for each C type, as the header writes it without const.
    private static readonly Dictionary<string, Type[]> ManagedTypes = new()
    {
        ["void"] = [typeof(void)],
        ["int"] = [typeof(int)],
        ["int32_t"] = [typeof(int)],
        ["int32_t*"] = [typeof(int*)],
        ["double"] = [typeof(double)],
        ["uint32_t"] = [typeof(uint)],
        ["uint64_t"] = [typeof(ulong)],
        ["int64_t*"] = [typeof(long*)],
        ["size_t"] = [typeof(nuint)],
        ["size_t*"] = [typeof(nuint*)],
        ["v6_detection_outcome"] = [typeof(int)],
        ["v6_init_error"] = [typeof(InitError)],
        ["v6_converter*"] = [typeof(IntPtr), typeof(NativeConverterHandle)],
        ["char*"] = [typeof(byte*)],
        ["uint8_t*"] = [typeof(byte*)],
        ["char16_t*"] = [typeof(char*)],
        ["v6_reverse_stats*"] = [typeof(NativeMethods.ReverseStats*)],
        ["v6_code_page*"] = [typeof(NativeMethods.CodePage*)],
        ["v6_detected_code_page*"] = [typeof(NativeMethods.DetectedCodePageResult*)],
    };

    private static string HeaderPath => Path.Combine(Repository.Root, "version6.h");

    // The header without its comments.
    private static readonly string Header = CommentRegex().Replace(File.ReadAllText(HeaderPath), " ");

    [Fact]
    public void EveryNativeMethodIsDeclaredSoInTheHeader()
    {
        Dictionary<string, (string Return, string[] Parameters)> prototypes = Prototypes();
        MethodInfo[] imports = typeof(NativeMethods).GetMethods(BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public)
            .Where(method => method.IsDefined(typeof(LibraryImportAttribute)) || method.IsDefined(typeof(DllImportAttribute)))
            .ToArray();
        Assert.NotEmpty(imports);
        var mismatches = new List<string>();
        foreach (MethodInfo method in imports)
        {
            string? entryPoint = method.GetCustomAttribute<LibraryImportAttribute>()?.EntryPoint
                ?? method.GetCustomAttribute<DllImportAttribute>()?.EntryPoint ?? method.Name;
            if (!prototypes.TryGetValue(entryPoint, out var prototype))
            {
                mismatches.Add($"{method.Name}: {entryPoint} is not a function of version6.h");
                continue;
            }
            string? convention = CallingConventionOf(method);
            if (convention is not null)
            {
                mismatches.Add($"{method.Name}: calling convention {convention}; version6.h's functions use the C one");
            }
            CheckType(mismatches, $"{method.Name}: the result", prototype.Return, method.ReturnType);
            ParameterInfo[] parameters = method.GetParameters();
            if (parameters.Length != prototype.Parameters.Length)
            {
                mismatches.Add($"{method.Name}: {parameters.Length} parameters, {entryPoint} has {prototype.Parameters.Length}");
                continue;
            }
            for (int i = 0; i < parameters.Length; i++)
            {
                CheckType(mismatches, $"{method.Name}: parameter {i + 1} ({parameters[i].Name})", prototype.Parameters[i],
                          parameters[i].ParameterType);
            }
        }
        Assert.True(mismatches.Count == 0, string.Join("\n", mismatches));
    }

    [Theory]
    [InlineData("v6_reverse_stats", typeof(NativeMethods.ReverseStats))]
    [InlineData("v6_code_page", typeof(NativeMethods.CodePage))]
    [InlineData("v6_detected_code_page", typeof(NativeMethods.DetectedCodePageResult))]
    public void StructureHasTheFieldsOfTheHeaders(string cName, Type managed)
    {
        Match structure = Regex.Match(Header, $@"typedef\s+struct\s+{cName}\s*\{{([^}}]*)\}}");
        Assert.True(structure.Success, $"{HeaderPath} declares no struct {cName}");
        (string Type, string Name)[] fields = structure.Groups[1].Value.Split(';', StringSplitOptions.TrimEntries)
            .Where(field => field.Length > 0)
            .Select(field => (CType(field, named: true), FieldNameRegex().Match(ArrayRegex().Replace(field, " ")).Value))
            .ToArray();

        Assert.True(managed.IsLayoutSequential);
        FieldInfo[] managedFields = managed.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic)
            .OrderBy(field => (long)Marshal.OffsetOf(managed, field.Name))
            .ToArray();
        Assert.Equal(fields.Select(field => PascalCase(field.Name)), managedFields.Select(field => field.Name));
        var mismatches = new List<string>();
        for (int i = 0; i < fields.Length; i++)
        {
            // A fixed buffer (`fixed byte Language[4]`) stands for a C array, which reads as a pointer here.
            Type fieldType = managedFields[i].GetCustomAttribute<FixedBufferAttribute>() is { } buffer
                ? buffer.ElementType.MakePointerType()
                : managedFields[i].FieldType;
            CheckType(mismatches, $"{managed.Name}.{managedFields[i].Name}", fields[i].Type, fieldType);
        }
        Assert.True(mismatches.Count == 0, string.Join("\n", mismatches));
    }

    [Fact]
    public void InitErrorHasTheCodesOfTheHeader()
    {
        Match body = Regex.Match(Header, @"typedef\s+enum\s+v6_init_error\s*\{([^}]*)\}");
        Assert.True(body.Success, $"{HeaderPath} declares no enum v6_init_error");
        // V6_INIT_OK is None, as in the C++ class; the others by name: V6_INIT_FILE_NOT_FOUND is FileNotFound.
        var expected = Regex.Matches(body.Groups[1].Value, @"\bV6_INIT_([A-Z_]+)\s*=\s*(\d+)")
            .ToDictionary(code => code.Groups[1].Value == "OK" ? "None" : PascalCase(code.Groups[1].Value),
                          code => int.Parse(code.Groups[2].Value));
        Assert.Contains("None", expected.Keys);
        Assert.Equal(typeof(int), Enum.GetUnderlyingType(typeof(InitError)));
        Assert.Equal(expected.OrderBy(code => code.Value),
                     Enum.GetValues<InitError>().ToDictionary(error => error.ToString(), error => (int)error).OrderBy(code => code.Value));
    }

    [Fact]
    public void DetectionOutcomesHaveTheCodesOfTheHeader()
    {
        Match body = Regex.Match(Header, @"typedef\s+enum\s+v6_detection_outcome\s*\{([^}]*)\}");
        Assert.True(body.Success, $"{HeaderPath} declares no enum v6_detection_outcome");
        // V6_DETECTION_NO_EVIDENCE is NativeMethods.DetectionNoEvidence.
        var expected = Regex.Matches(body.Groups[1].Value, @"\bV6_([A-Z_]+)\s*=\s*(-?\d+)")
            .ToDictionary(code => PascalCase(code.Groups[1].Value), code => int.Parse(code.Groups[2].Value));
        Assert.NotEmpty(expected);
        foreach (var (name, value) in expected)
        {
            FieldInfo? constant = typeof(NativeMethods).GetField(name, BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public);
            Assert.True(constant is { IsLiteral: true }, $"NativeMethods has no constant {name}");
            Assert.Equal(value, (int)constant.GetRawConstantValue()!);
        }
    }

    [Fact]
    public void ACodeThePackageDoesNotKnowReadsAsUnexpectedFailure()
    {
        Assert.Equal(InitError.UnexpectedFailure, InitErrors.FromNative((InitError)99));
        Assert.Equal(InitError.UnexpectedFailure, InitErrors.FromNative((InitError)(-1)));
        Assert.Equal(InitError.FileNotFound, InitErrors.FromNative(InitError.FileNotFound));
    }

    // Every function version6.h declares: its result type and parameter types.
    private static Dictionary<string, (string Return, string[] Parameters)> Prototypes()
    {
        var prototypes = new Dictionary<string, (string, string[])>();
        foreach (Match prototype in PrototypeRegex().Matches(Header))
        {
            string parameters = prototype.Groups[3].Value.Trim();
            prototypes.Add(prototype.Groups[2].Value, (
                CType(prototype.Groups[1].Value, named: false),
                parameters == "void" ? [] : parameters.Split(',').Select(parameter => CType(parameter, named: true)).ToArray()));
        }
        Assert.True(prototypes.Count > 0, $"{HeaderPath} declares no v6_ function");
        return prototypes;
    }

    // A declaration's type without const and the name it declares: "const char16_t* path" is
    // char16_t*, and an array parameter ("char16_t table[256]") the pointer it is passed as.
    private static string CType(string declaration, bool named)
    {
        string type = ConstRegex().Replace(declaration, " ");
        bool array = type.Contains('[');
        type = ArrayRegex().Replace(type, " ");
        if (named)
        {
            type = TrailingNameRegex().Replace(type, " ");
        }
        type = SpacesRegex().Replace(type, " ").Replace(" *", "*").Trim();
        return array ? type + "*" : type;
    }

    private static void CheckType(List<string> mismatches, string what, string cType, Type managed)
    {
        if (!ManagedTypes.TryGetValue(cType, out Type[]? allowed))
        {
            mismatches.Add($"{what}: the C type {cType} has no .NET counterpart in {nameof(ManagedTypes)}");
        }
        else if (!allowed.Contains(managed))
        {
            mismatches.Add($"{what}: {managed} does not stand for {cType}");
        }
    }

    // An explicit calling convention other than the C one; null where there is none. Without one,
    // the runtime calls with the platform's default, the C convention on every runtime the
    // package carries a library for (x64, Arm64).
    private static string? CallingConventionOf(MethodInfo method)
    {
        if (method.GetCustomAttribute<UnmanagedCallConvAttribute>() is { } unmanaged &&
            unmanaged.CallConvs?.Any(convention => convention != typeof(CallConvCdecl)) == true)
        {
            return string.Join(", ", unmanaged.CallConvs.Select(convention => convention.Name));
        }
        if (method.GetCustomAttribute<DllImportAttribute>() is { } import &&
            import.CallingConvention is not (CallingConvention.Cdecl or CallingConvention.Winapi))
        {
            return import.CallingConvention.ToString();
        }
        return null;
    }

    // FIRST_UNREPRESENTABLE or first_unrepresentable: FirstUnrepresentable.
    private static string PascalCase(string snakeCase) =>
        string.Concat(snakeCase.ToLowerInvariant().Split('_').Select(word => char.ToUpperInvariant(word[0]) + word[1..]));

    [GeneratedRegex(@"/\*.*?\*/|//[^\n]*", RegexOptions.Singleline)]
    private static partial Regex CommentRegex();

    // VELMO_VERSION6_API <result> v6_name(<parameters>);
    [GeneratedRegex(@"VELMO_VERSION6_API\s+([^;(]*?)\b(v6_\w+)\s*\(([^)]*)\)\s*;")]
    private static partial Regex PrototypeRegex();

    [GeneratedRegex(@"\bconst\b")]
    private static partial Regex ConstRegex();

    [GeneratedRegex(@"\[[^\]]*\]")]
    private static partial Regex ArrayRegex();

    [GeneratedRegex(@"\w+\s*$")]
    private static partial Regex TrailingNameRegex();

    [GeneratedRegex(@"\w+(?=\s*$)")]
    private static partial Regex FieldNameRegex();

    [GeneratedRegex(@"\s+")]
    private static partial Regex SpacesRegex();
}
