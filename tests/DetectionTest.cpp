// Code page detection: text in each language family written in the pages of each family is read
// back right; input without evidence is not guessed at; options are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/version6/CodePages.h"
#include "velmo/version6/Detection.h"
#include "velmo/version6/version6.h"

namespace {

using namespace Velmo::Version6;

constexpr std::u16string_view kGerman =
    u"Sehr geehrte Damen und Herren, für die Lieferung der bestellten Waren möchten wir uns herzlich bedanken. "
    u"Die Rechnung über 300 Stück liegt bei; bitte überweisen Sie den Betrag innerhalb von vierzehn Tagen. "
    u"Mit freundlichen Grüßen aus München";
constexpr std::u16string_view kFrench =
    u"Nous avons bien reçu votre lettre concernant la livraison prévue à la fin du mois. Les pièces détachées "
    u"seront expédiées dès que possible, et la facture sera envoyée à votre adresse habituelle. Très cordialement";
constexpr std::u16string_view kSpanish =
    u"La reunión del año pasado se celebró en la sede de la compañía. Según el informe, el número de clientes "
    u"aumentó en todas las regiones, y también mejoró la atención al público en las oficinas pequeñas.";
constexpr std::u16string_view kPortuguese =
    u"A informação sobre as encomendas não está disponível neste momento. As condições de pagamento serão "
    u"revistas pela direção, e a situação das lições e das obrigações continua em análise.";
constexpr std::u16string_view kDanish =
    u"Vi har modtaget jeres bestilling og sender varerne i næste uge. Prisen for de første tre kasser er "
    u"nedsat, og på grund af vejret bliver leveringen til øerne lidt forsinket. Med venlig hilsen";
constexpr std::u16string_view kIcelandic =
    u"Við þökkum fyrir pöntunina sem barst í gær. Vörurnar verða sendar með skipi til Reykjavíkur í næstu "
    u"viku, og reikningurinn fylgir með. Það er ánægjulegt að eiga viðskipti við ykkur.";
constexpr std::u16string_view kPolish =
    u"Dziękujemy za przesłanie zamówienia. Towar zostanie wysłany w przyszłym tygodniu, a faktura będzie "
    u"dołączona do przesyłki. Prosimy o sprawdzenie, czy wszystkie części są właściwie oznaczone.";
constexpr std::u16string_view kCzech =
    u"Děkujeme za vaši objednávku. Zboží bude odesláno příští týden a fakturu najdete v zásilce. Prosíme, "
    u"zkontrolujte, zda jsou všechny součásti správně označené a že žádná nechybí.";
constexpr std::u16string_view kHungarian =
    u"Köszönjük a megrendelését. Az árut a jövő héten küldjük el, a számlát a csomagban találja. Kérjük, "
    u"ellenőrizze, hogy minden alkatrész megérkezett-e, és hogy a szállítólevél adatai helyesek.";
constexpr std::u16string_view kTurkish =
    u"Siparişiniz için teşekkür ederiz. Ürünler gelecek hafta gönderilecek ve fatura paketin içinde olacak. "
    u"Lütfen bütün parçaların doğru işaretlendiğini kontrol ediniz. Saygılarımızla, İstanbul şubesi";
constexpr std::u16string_view kLithuanian =
    u"Dėkojame už jūsų užsakymą. Prekės bus išsiųstos kitą savaitę, o sąskaita bus įdėta į siuntinį. "
    u"Prašome patikrinti, ar visos dalys tinkamai pažymėtos ir ar nieko netrūksta.";
constexpr std::u16string_view kLatvian =
    u"Paldies par jūsu pasūtījumu. Preces tiks nosūtītas nākamnedēļ, un rēķins būs pievienots sūtījumam. "
    u"Lūdzu, pārbaudiet, vai visas daļas ir pareizi marķētas un vai nekas netrūkst.";
constexpr std::u16string_view kGreek =
    u"Σας ευχαριστούμε για την παραγγελία σας. Τα προϊόντα θα αποσταλούν την επόμενη εβδομάδα και το "
    u"τιμολόγιο θα βρίσκεται μέσα στο δέμα. Παρακαλούμε ελέγξτε ότι όλα τα εξαρτήματα είναι σωστά.";
constexpr std::u16string_view kRussian =
    u"Благодарим вас за заказ. Товары будут отправлены на следующей неделе, а счёт будет вложен в посылку. "
    u"Пожалуйста, проверьте, что все детали правильно помечены и ничего не отсутствует.";
constexpr std::u16string_view kUkrainian =
    u"Дякуємо за ваше замовлення. Товари будуть відправлені наступного тижня, а рахунок буде вкладений у "
    u"посилку. Будь ласка, перевірте, чи всі деталі правильно позначені та чи нічого не бракує.";
constexpr std::u16string_view kBulgarian =
    u"Благодарим ви за поръчката. Стоките ще бъдат изпратени следващата седмица, а фактурата ще бъде в "
    u"пратката. Моля, проверете дали всички части са правилно обозначени и дали нищо не липсва.";
constexpr std::u16string_view kHebrew =
    u"תודה על ההזמנה שלכם. הסחורה תישלח בשבוע הבא והחשבונית תצורף לחבילה. אנא בדקו שכל החלקים "
    u"מסומנים כראוי ושלא חסר דבר. בברכה, מחלקת המכירות";
constexpr std::u16string_view kArabic =
    u"نشكركم على طلبكم. سيتم إرسال البضائع في الأسبوع القادم وستكون الفاتورة داخل الطرد. يرجى التأكد "
    u"من أن جميع القطع مرقمة بشكل صحيح وأنه لا ينقص شيء. مع أطيب التحيات";
constexpr std::u16string_view kThai =
    u"ขอบคุณสำหรับคำสั่งซื้อของท่าน สินค้าจะถูกส่งในสัปดาห์หน้า และใบแจ้งหนี้จะอยู่ในกล่อง "
    u"กรุณาตรวจสอบว่าชิ้นส่วนทั้งหมดมีการทำเครื่องหมายอย่างถูกต้อง";

// The text written in the page; fails the test when the page cannot write it.
std::vector<std::uint8_t> Encode(std::u16string_view text, std::int32_t codePage) {
  const CodePageInfo* page = FindCodePage(codePage);
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : text) {
    const auto found = std::find(page->byteToCodeUnit.begin(), page->byteToCodeUnit.end(), unit);
    EXPECT_NE(found, page->byteToCodeUnit.end()) << "code page " << codePage << " lacks U+" << std::hex << int{unit};
    bytes.push_back(static_cast<std::uint8_t>(found - page->byteToCodeUnit.begin()));
  }
  return bytes;
}

std::u16string Decode(const std::vector<std::uint8_t>& bytes, std::int32_t codePage) {
  const CodePageInfo* page = FindCodePage(codePage);
  std::u16string text;
  for (const std::uint8_t byte : bytes) text += page->byteToCodeUnit[byte];
  return text;
}

struct LanguageCase {
  const char* language;  // the language expected, or two that detection may not tell apart ("cs|sk")
  std::u16string_view text;
  std::vector<std::int32_t> codePages;
};

class DetectionByLanguage : public testing::TestWithParam<LanguageCase> {};

// The best candidate reads the bytes as the text, with the text's language and a confidence
// above one half; every candidate's confidence is a probability.
TEST_P(DetectionByLanguage, BestCandidateReadsTheText) {
  const LanguageCase& c = GetParam();
  for (const std::int32_t codePage : c.codePages) {
    const std::vector<std::uint8_t> bytes = Encode(c.text, codePage);
    const DetectionResult result = DetectCodePage(bytes);
    ASSERT_EQ(result.outcome, DetectionOutcome::Detected) << codePage;
    ASSERT_FALSE(result.candidates.empty());
    const DetectedCodePage& best = result.candidates.front();
    EXPECT_TRUE(Decode(bytes, best.codePage) == c.text) << c.language << " in " << codePage << " read as " << best.codePage;
    EXPECT_NE(std::string_view(c.language).find(best.language), std::string_view::npos) << codePage;
    EXPECT_GT(best.confidence, 0.5) << codePage;
    for (const DetectedCodePage& candidate : result.candidates) {
      EXPECT_GE(candidate.confidence, 0.0) << codePage << " candidate " << candidate.codePage;
      EXPECT_LE(candidate.confidence, 1.0) << codePage << " candidate " << candidate.codePage;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, DetectionByLanguage,
    testing::Values(
        LanguageCase{"de", kGerman, {850, 437, 1252, 28591, 28605, 10000, 1141, 20273, 37, 500}},
        LanguageCase{"fr", kFrench, {850, 863, 1252, 28591, 10000, 1147, 20297}},
        LanguageCase{"es", kSpanish, {850, 437, 1252, 28591, 10000, 1145, 20284}},
        LanguageCase{"pt", kPortuguese, {850, 860, 1252, 28591, 10000, 37}},
        LanguageCase{"da", kDanish, {850, 865, 1252, 28591, 10000, 1142, 20277}},
        LanguageCase{"is", kIcelandic, {850, 861, 1252, 28591, 10079, 1149, 20871}},
        LanguageCase{"pl", kPolish, {852, 1250, 28592, 10029, 870, 775, 1257}},
        LanguageCase{"cs|sk", kCzech, {852, 1250, 28592, 10029, 870}},
        LanguageCase{"hu", kHungarian, {852, 1250, 28592, 10029, 870}},
        LanguageCase{"tr", kTurkish, {857, 1254, 28599, 28593, 10081, 1026}},
        LanguageCase{"lt", kLithuanian, {775, 1257, 28603, 28594}},
        LanguageCase{"lv", kLatvian, {775, 1257, 28603, 28594}},
        LanguageCase{"el", kGreek, {737, 869, 1253, 28597, 10006, 875}},
        LanguageCase{"ru", kRussian, {866, 855, 1251, 20866, 21866, 28595, 10007, 20880}},
        LanguageCase{"uk", kUkrainian, {1251, 21866, 10017}},
        LanguageCase{"bg", kBulgarian, {866, 1251, 28595, 21025}},
        LanguageCase{"he", kHebrew, {862, 1255, 28598, 38598, 10005}},
        LanguageCase{"ar", kArabic, {1256, 720, 708, 28596, 10004}},
        LanguageCase{"th", kThai, {874, 10021}}),
    [](const testing::TestParamInfo<LanguageCase>& info) {
      return std::string(std::string_view(info.param.language).substr(0, 2));
    });

// Without bytes above 0x7F, or with too many control characters, there is nothing to go on.
TEST(Detection, NoGuessWithoutEvidence) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    DetectionOutcome outcome;
  } cases[] = {
      {"empty", {}, DetectionOutcome::NoEvidence},
      {"ASCII", Encode(u"Plain ASCII text, nothing more.\r\n", 1252), DetectionOutcome::NoEvidence},
      {"binary", {0x00, 0x01, 0x8f, 0x02, 0xff, 0x03, 0x1f, 0x90, 0x00, 0x04, 0x05, 0xe4}, DetectionOutcome::NotText},
  };
  for (const auto& c : cases) {
    const DetectionResult result = DetectCodePage(c.bytes);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_TRUE(result.candidates.empty()) << c.name;
  }
}

// Pages that read the bytes alike are equally right and share one confidence; the order among
// them is Windows, ISO 8859, DOS, then by number.
TEST(Detection, PagesThatReadTheBytesAlikeShareTheirConfidence) {
  const DetectionResult result = DetectCodePage(Encode(kGerman, 850));
  ASSERT_EQ(result.outcome, DetectionOutcome::Detected);
  const auto find = [&](std::int32_t page) {
    return std::find_if(result.candidates.begin(), result.candidates.end(),
                        [&](const DetectedCodePage& c) { return c.codePage == page; });
  };
  ASSERT_NE(find(850), result.candidates.end());
  ASSERT_NE(find(858), result.candidates.end());
  EXPECT_EQ(find(850)->confidence, find(858)->confidence);
  EXPECT_LT(find(850), find(858));
}

TEST(Detection, OptionsLimitTheCandidates) {
  const std::int32_t pages[] = {1252, 1250};
  const std::string_view languages[] = {"de"};
  const DetectionResult result = DetectCodePage(Encode(kGerman, 1252), {pages, languages});
  ASSERT_EQ(result.outcome, DetectionOutcome::Detected);
  for (const DetectedCodePage& c : result.candidates) {
    EXPECT_TRUE(c.codePage == 1252 || c.codePage == 1250) << c.codePage;
    EXPECT_EQ(c.language, "de");
  }
  const std::int32_t unsupported[] = {65001};
  EXPECT_THROW(DetectCodePage(Encode(kGerman, 1252), {unsupported, {}}), std::invalid_argument);
  const std::string_view unknown[] = {"xx"};
  EXPECT_THROW(DetectCodePage(Encode(kGerman, 1252), {{}, unknown}), std::invalid_argument);
}

TEST(DetectionCApi, ResultsOutcomesAndArguments) {
  const std::vector<std::uint8_t> bytes = Encode(kRussian, 20866);
  v6_detected_code_page results[2];
  size_t count = 0;
  ASSERT_EQ(v6_detect_code_page(bytes.data(), bytes.size(), nullptr, 0, nullptr, results, 2, &count), V6_DETECTED);
  EXPECT_GE(count, 1u);
  EXPECT_EQ(results[0].code_page, 20866);
  EXPECT_STREQ(results[0].language, "ru");
  const int32_t pages[] = {1251, 866};
  ASSERT_EQ(v6_detect_code_page(bytes.data(), bytes.size(), pages, 2, "ru,uk", results, 2, &count), V6_DETECTED);
  EXPECT_TRUE(results[0].code_page == 1251 || results[0].code_page == 866);
  EXPECT_EQ(v6_detect_code_page(nullptr, 0, nullptr, 0, nullptr, results, 2, &count), V6_DETECTION_NO_EVIDENCE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(v6_detect_code_page(bytes.data(), bytes.size(), nullptr, 0, "ru,", results, 2, &count),
            V6_DETECTION_INVALID_ARGUMENT);
  EXPECT_EQ(v6_detect_code_page(bytes.data(), bytes.size(), nullptr, 0, nullptr, nullptr, 1, &count),
            V6_DETECTION_INVALID_ARGUMENT);
  EXPECT_EQ(v6_detect_code_page(bytes.data(), bytes.size(), nullptr, 0, nullptr, nullptr, 0, &count), V6_DETECTED);
  EXPECT_GE(count, 1u);
  EXPECT_NE(std::string_view(v6_detection_languages()).find("de,"), std::string_view::npos);
}

}  // namespace
