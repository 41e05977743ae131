// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/AclTrust.h"
#include "store/FileTrust.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

// Owners and access control lists, read from Windows; AclTrust judges them.
namespace FileTrust {

namespace {

using AclTrust::Who;

// A SID that LocalFree gives back.
struct LocalFreeDeleter {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalSid = std::unique_ptr<void, LocalFreeDeleter>;

// The accounts and groups an entry may name, read once: the operator (this process's user) and the well-known ones.
class KnownSids {
public:
    KnownSids() {
        HANDLE token = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD size = 0;
            ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            m_tokenUser.resize(size);
            if (size == 0 || !::GetTokenInformation(token, TokenUser, m_tokenUser.data(), size, &size))
                m_tokenUser.clear();
            ::CloseHandle(token);
        }
        add(WinBuiltinAdministratorsSid, Who::Administrators);
        add(WinLocalSystemSid, Who::System);
        add(WinWorldSid, Who::Everyone);
        add(WinBuiltinUsersSid, Who::Users);
        add(WinAuthenticatedUserSid, Who::AuthenticatedUsers);
        // TrustedInstaller is a service's SID, the same on every Windows, with no well-known number of its own.
        PSID trustedInstaller = nullptr;
        if (::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                     &trustedInstaller))
            m_trustedInstaller.reset(trustedInstaller);
    }

    Who who(PSID sid) const {
        if (sid == nullptr || !::IsValidSid(sid))
            return Who::Other;
        if (!m_tokenUser.empty() && ::EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(m_tokenUser.data())->User.Sid))
            return Who::Operator;
        for (const auto& [known, kind] : m_wellKnown)
            if (::EqualSid(sid, const_cast<BYTE*>(known.data())))
                return kind;
        if (m_trustedInstaller && ::EqualSid(sid, m_trustedInstaller.get()))
            return Who::TrustedInstaller;
        return Who::Other;
    }

private:
    void add(WELL_KNOWN_SID_TYPE type, Who kind) {
        std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
        DWORD size = static_cast<DWORD>(sid.size());
        if (::CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
            sid.resize(size);
            m_wellKnown.emplace_back(std::move(sid), kind);
        }
    }

    std::vector<BYTE> m_tokenUser;
    std::vector<std::pair<std::vector<BYTE>, Who>> m_wellKnown;
    LocalSid m_trustedInstaller;
};

const KnownSids& knownSids() {
    static const KnownSids sids;
    return sids;
}

std::optional<AclTrust::Security> readSecurity(const QString& path) {
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    const LocalSid keep(descriptor);
    const KnownSids& sids = knownSids();
    AclTrust::Security security;
    security.owner = sids.who(owner);
    if (dacl == nullptr)
        return security; // no list: every account may do everything
    security.dacl.emplace();
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry))
            return std::nullopt;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        AclTrust::Ace ace;
        ace.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_DENIED_ACE_TYPE: {
            // Both kinds have the same layout: the mask, then the SID.
            const auto* plain = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            ace.allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
            ace.mask = plain->Mask;
            ace.who = sids.who(const_cast<DWORD*>(&plain->SidStart));
            break;
        }
        default:
            // An entry with conditions or for object types: whatever it allows is taken as allowed to someone else;
            // what it denies is not counted on.
            ace.allow = header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
                        header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
                        header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE ||
                        header->AceType == ACCESS_ALLOWED_COMPOUND_ACE_TYPE;
            ace.mask = AclTrust::Right::GenericAll;
            ace.who = Who::Other;
            break;
        }
        security.dacl->push_back(ace);
    }
    return security;
}

} // namespace

Finding examine(const QString& path, Kind kind) {
    const QFileInfo info(path);
    if (!info.exists())
        return {}; // nothing there, or a link to nothing
    if (!info.isFile())
        return {Verdict::NotAFile, path};
    // As AclTrust reads paths: absolute, links resolved, '/' separators.
    const QString real = info.canonicalFilePath();
    if (real.isEmpty())
        return {};
    if (info.isSymLink()) {
        // The link can be swapped wherever its own folder can be changed, whatever it points to.
        const QString linkFolder = QFileInfo(info.absolutePath()).canonicalFilePath();
        const Finding way = AclTrust::examineFolder(linkFolder, readSecurity);
        if (way.verdict != Verdict::Trusted)
            return way;
    }
    return AclTrust::examineFile(real, kind, readSecurity);
}

Finding examineRealFolder(const QString& real) {
    return AclTrust::examineFolder(real, readSecurity);
}

bool isPrivateFolder(const QString& folder) {
    return QFileInfo(folder).isDir() && examineFolder(folder).verdict == Verdict::Trusted;
}

// The folders are made with the access their parent hands down: under the operator's profile (%LOCALAPPDATA%) that
// is the operator, SYSTEM and Administrators only.
bool makePrivateFolder(const QString& folder) {
    return QDir().mkpath(folder);
}

} // namespace FileTrust
