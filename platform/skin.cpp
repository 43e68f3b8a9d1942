#include "platform/skin.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <QFile>
#include <QResource>
#include <QString>

#include <atomic>
#include <filesystem>

namespace quil {
namespace {

constexpr char kOwnRoot[] = ":/skin/default/";

QImage LoadFromRoot(const QString& root, int id)
{
    for (const char* ext : {".png", ".bmp"}) {
        QString path = root + QString::number(id) + ext;
        if (QFile::exists(path)) {
            QImage image(path);
            if (!image.isNull()) return image;
        }
    }
    return {};
}

// A skin file mapped into the resource tree for the life of this object.
class RegisteredSkin {
public:
    explicit RegisteredSkin(const std::string& file)
        : m_file(QString::fromStdString(file)), m_root(QStringLiteral("/quilskin%1").arg(s_next.fetch_add(1)))
    {
        m_ok = !file.empty() && QResource::registerResource(m_file, m_root);
    }
    ~RegisteredSkin()
    {
        if (m_ok) QResource::unregisterResource(m_file, m_root);
    }
    RegisteredSkin(const RegisteredSkin&) = delete;
    RegisteredSkin& operator=(const RegisteredSkin&) = delete;

    bool ok() const { return m_ok; }
    QImage Bitmap(int id) const { return LoadFromRoot(":" + m_root + "/", id); }

private:
    static inline std::atomic<int> s_next{0};
    QString m_file;
    QString m_root;
    bool m_ok = false;
};

SkinBitmaps LoadAll(const RegisteredSkin* skin, const std::vector<int>& ids)
{
    SkinBitmaps bitmaps;
    for (int id : ids) {
        QImage image = skin ? skin->Bitmap(id) : QImage();
        bitmaps[id] = image.isNull() ? OwnSkinBitmap(id) : image;
    }
    return bitmaps;
}

}  // namespace

std::string CurrentSkinName()
{
    return GetProfileStringValue("APPLICATION_INFO", "SHELL_FILE", kDefaultSkin, "MORVIX2K.ini");
}

std::string SkinFilePath(const std::string& skinName)
{
    // Only a bare file name names a skin: a setting never reaches outside
    // the system folder.
    if (skinName.empty() || skinName.find_first_of("/\\") != std::string::npos || skinName == "." || skinName == "..")
        return {};
    std::filesystem::path name(skinName);
    std::string ext = name.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dll") name.replace_extension(".rcc");
    return (SystemDirectory() / name).string();
}

QImage OwnSkinBitmap(int id) { return LoadFromRoot(kOwnRoot, id); }

SkinBitmaps LoadSkinBitmaps(const std::string& skinName, const std::vector<int>& ids, bool* fromSkin)
{
    if (fromSkin) *fromSkin = false;
    if (skinName != kDefaultSkin) {
        RegisteredSkin skin(SkinFilePath(skinName));
        if (skin.ok()) {
            if (fromSkin) *fromSkin = true;
            return LoadAll(&skin, ids);
        }
    }
    return LoadAll(nullptr, ids);
}

bool ChangeSkinBitmaps(const std::string& skinName, const std::vector<int>& ids, SkinBitmaps& bitmaps)
{
    if (skinName == kDefaultSkin) {
        bitmaps = LoadAll(nullptr, ids);
        return true;
    }
    RegisteredSkin skin(SkinFilePath(skinName));
    if (!skin.ok()) return false;
    bitmaps = LoadAll(&skin, ids);
    return true;
}

}  // namespace quil
