#include "PageModelFixture.h"

#include "ai/PollinationsService.h"
#include "dashboard/GeneralPageModel.h"

#include <QSignalSpy>

using namespace tessaryn;

namespace {

class GeneralPageModelTest : public test::PageModelFixture {
protected:
    GeneralPageModelTest() { context.pollinationsService = &service; }
    PollinationsService service{std::nullopt, std::nullopt, std::nullopt};
};

} // namespace

TEST_F(GeneralPageModelTest, OnlyTheExactWordQualityReadsAsQuality)
{
    const struct {
        const char *stored;
        bool quality;
    } cases[] = {{"quality", true}, {"speed", false}, {"", false}, {"Quality", false}, {"fast", false}};
    for (const auto &c : cases) {
        storage.set(&AppSettings::visionModelPreference, QString::fromLatin1(c.stored));
        GeneralPageModel page(context);
        EXPECT_EQ(page.isQualityPreferred(), c.quality) << c.stored;
        EXPECT_EQ(page.isThinkVisible(), !c.quality) << c.stored;
    }
}

TEST_F(GeneralPageModelTest, ChoosingAPreferenceSavesItAndReordersTheVisionModels)
{
    storage.set(&AppSettings::enableNvidiaThink, true);
    GeneralPageModel page(context);
    QSignalSpy values(&page, &GeneralPageModel::valuesChanged);
    const QList<PollinationsModel> speedOrder = service.visionModels;

    page.setQualityPreferred(true);
    EXPECT_EQ(saved().visionModelPreference, QStringLiteral("quality"));
    EXPECT_EQ(service.visionModelPreference, VisionModelPreference::quality);
    EXPECT_NE(service.visionModels, speedOrder);
    test::PageModelFixture::settle();
    EXPECT_EQ(values.count(), 1);
    EXPECT_FALSE(page.isThinkVisible());
    EXPECT_TRUE(page.think()); // hidden, not changed

    // A stored value in other letter case reads as speed; choosing Speed writes "speed".
    storage.set(&AppSettings::visionModelPreference, QStringLiteral("Quality"));
    page.setQualityPreferred(false);
    EXPECT_EQ(saved().visionModelPreference, QStringLiteral("speed"));
    EXPECT_EQ(service.visionModelPreference, VisionModelPreference::speed);
    EXPECT_EQ(service.visionModels, speedOrder);
    test::PageModelFixture::settle();
    EXPECT_TRUE(page.isThinkVisible());
}

TEST_F(GeneralPageModelTest, EachSwitchSavesItsSettingAndOnlyThinkReachesTheGateway)
{
    GeneralPageModel page(context);
    page.setThink(true);
    EXPECT_TRUE(saved().enableNvidiaThink);
    EXPECT_TRUE(service.nvidiaThinkEnabled);
    page.setThink(false);
    EXPECT_FALSE(service.nvidiaThinkEnabled);

    page.setLocalMemory(false);
    page.setShareImprovements(true);
    page.setImagePromptEnhancement(false);
    const AppSettings record = saved();
    EXPECT_FALSE(record.enableLocalLearning);
    EXPECT_TRUE(record.shareImprovements);
    EXPECT_FALSE(record.enableImagePromptEnhancement);
    EXPECT_FALSE(service.nvidiaThinkEnabled);
    test::PageModelFixture::settle();
    EXPECT_FALSE(page.localMemory());
    EXPECT_TRUE(page.shareImprovements());
    EXPECT_FALSE(page.imagePromptEnhancement());
}

TEST_F(GeneralPageModelTest, TextsFollowTheLanguageAtOnce)
{
    GeneralPageModel page(context);
    EXPECT_EQ(page.texts().text("speed"), QStringLiteral("Speed"));
    storage.set(&AppSettings::appLanguage, QStringLiteral("zh"));
    test::PageModelFixture::settle();
    for (const TextPair &pair : page.texts().pairs())
        EXPECT_EQ(page.texts().text(pair.key), pair.chinese) << pair.key;
    EXPECT_EQ(page.texts().text("quality"), QStringLiteral("质量优先"));
    EXPECT_EQ(page.texts().text("enhanceSubtitle"), QStringLiteral("增强提示词并屏蔽敏感内容"));
}
