#include "platform/skin.h"

#include "platform/atomic_file.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/skin_resource.h"

#include <QFile>
#include <QResource>
#include <QString>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>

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
// Qt maps the bytes read and checked here, never the file itself: the file
// may change between the check and the mapping, the bytes may not.
class RegisteredSkin {
public:
    explicit RegisteredSkin(const std::string& file) : m_root(QStringLiteral("/quilskin%1").arg(s_next.fetch_add(1)))
    {
        if (file.empty()) return;
        const FileRead read = ReadFileChecked(file, kMaxSkinResourceSize, m_bytes);
        if (read == FileRead::Missing) return;
        m_ok = read == FileRead::Ok && IsWholeResourceFile(m_bytes) &&
               QResource::registerResource(reinterpret_cast<const uchar*>(m_bytes.data()), m_root);
        m_damaged = !m_ok;
    }
    ~RegisteredSkin()
    {
        if (m_ok) QResource::unregisterResource(reinterpret_cast<const uchar*>(m_bytes.data()), m_root);
    }
    RegisteredSkin(const RegisteredSkin&) = delete;
    RegisteredSkin& operator=(const RegisteredSkin&) = delete;

    bool ok() const { return m_ok; }
    // There, but not a skin this loader can use.
    bool damaged() const { return m_damaged; }
    QImage Bitmap(int id) const { return LoadFromRoot(":" + m_root + "/", id); }

private:
    static inline std::atomic<int> s_next{0};
    std::string m_bytes;
    QString m_root;
    bool m_ok = false;
    bool m_damaged = false;
};

// A damaged skin is kept aside, so the next start (of this or any other
// skinned program) goes quietly to the own bitmaps instead of failing on it
// again. The person hears of it once, when it is the skin the settings name;
// a skin merely previewed or chosen is reported by whoever chose it.
void PutDamagedSkinAside(const std::string& skinName, const std::string& file)
{
    MoveDamagedFileAside(file);
    if (SkinFilePath(CurrentSkinName()) != file) return;
    // Once per file: should the folder refuse the move, every window of the
    // program would find the same damage.
    static std::mutex mutex;
    static std::set<std::string> told;
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (!told.insert(file).second) return;
    }
    const std::string text = "The skin " + skinName + " could not be loaded. The default skin is used.";
    MessageBox(nullptr, text.c_str(), "Warning", MB_OK | MB_ICONWARNING);
}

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
        const std::string file = SkinFilePath(skinName);
        RegisteredSkin skin(file);
        if (skin.ok()) {
            if (fromSkin) *fromSkin = true;
            return LoadAll(&skin, ids);
        }
        if (skin.damaged()) PutDamagedSkinAside(skinName, file);
    }
    return LoadAll(nullptr, ids);
}

bool ChangeSkinBitmaps(const std::string& skinName, const std::vector<int>& ids, SkinBitmaps& bitmaps)
{
    if (skinName == kDefaultSkin) {
        bitmaps = LoadAll(nullptr, ids);
        return true;
    }
    const std::string file = SkinFilePath(skinName);
    RegisteredSkin skin(file);
    if (skin.damaged()) PutDamagedSkinAside(skinName, file);
    if (!skin.ok()) return false;
    bitmaps = LoadAll(&skin, ids);
    return true;
}

}  // namespace quil
