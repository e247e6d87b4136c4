/*
 * Holds the update-side tables under a lock owned by the caller: a version map from key to listed
 * version, a link map from member key to target and target version, delta settings, the owned
 * resource groups with their key index, and one load state for each map. The version map is filled
 * by BeginVersionMapLoad, then AddVersionConfig, then EndVersionMapLoad. Listed-version lookups
 * answer only once that state is kLoaded, while link lookups answer whatever the state. The group
 * map state is set by the owner around its own loading of groups.
 */
#include "update/UpdateCatalogue.h"

#include "update/ResourceGroup.h"
#include "VersionConfig.h"

namespace FileSystem {

// Only a reference is kept, so the lock must outlive the catalogue.
UpdateCatalogue::UpdateCatalogue(CriticalSection& lock) : lock_(lock) {}

UpdateCatalogue::~UpdateCatalogue() = default;

void UpdateCatalogue::ResetMapStates() {
  ScopedLock guard(lock_);
  versionMapState_ = MapState::kNotLoaded;
  groupMapState_ = MapState::kNotLoaded;
}

void UpdateCatalogue::Clear() {
  // Runs before this method's guard because DeleteResourceGroups takes the same lock itself.
  DeleteResourceGroups();
  ScopedLock guard(lock_);
  deltaSettings_ = DeltaSettings();
  versionMap_.clear();
  linkMap_.clear();
  versionMapState_ = MapState::kNotLoaded;
  groupMapState_ = MapState::kNotLoaded;
}

void UpdateCatalogue::BeginVersionMapLoad(const ResourceKey& versionFile,
                                          uint32_t serverVersion) {
  ScopedLock guard(lock_);
  versionMapState_ = MapState::kLoading;
  // Both maps are emptied, so a reload keeps nothing from the previous list; the version file
  // itself is listed at the server's version.
  versionMap_.clear();
  linkMap_.clear();
  versionMap_[versionFile] = static_cast<uint16_t>(serverVersion);
}

void UpdateCatalogue::AddVersionConfig(const VersionConfig& config) {
  ScopedLock guard(lock_);
  // A key listed twice keeps the last version given.
  for (const VersionEntry& entry : config.versions) versionMap_[entry.key] = entry.version;
  for (const LinkGroup& group : config.links) {
    // Targets are looked up after this config's versions are in. A target that is not listed gets
    // version 0, and the version is copied here, so a later AddVersionConfig does not change it.
    const auto listed = versionMap_.find(group.target);
    const uint32_t version = listed != versionMap_.end() ? listed->second : 0;
    for (const ResourceKey& member : group.members) linkMap_[member] = {group.target, version};
  }
}

void UpdateCatalogue::EndVersionMapLoad(MapState end) {
  ScopedLock guard(lock_);
  versionMapState_ = end;
}

UpdateCatalogue::MapState UpdateCatalogue::VersionMapState() {
  ScopedLock guard(lock_);
  return versionMapState_;
}

bool UpdateCatalogue::GetListedVersion(const ResourceKey& key, uint32_t* version) {
  // The version is zeroed before the lock, so a caller sees 0 on every false return.
  if (version != nullptr) *version = 0;
  ScopedLock guard(lock_);
  // Once loaded the answer is true even for a key not listed, with version 0; before that it is
  // false.
  if (versionMapState_ != MapState::kLoaded) return false;
  const auto found = versionMap_.find(key);
  if (version != nullptr && found != versionMap_.end()) *version = found->second;
  return true;
}

bool UpdateCatalogue::FindLinkTarget(const ResourceKey& key, ResourceKey* target,
                                     uint32_t* version) {
  ScopedLock guard(lock_);
  const auto found = linkMap_.find(key);
  if (found == linkMap_.end()) return false;
  if (target != nullptr) *target = found->second.target;
  if (version != nullptr) *version = found->second.version;
  return true;
}

ResourceKey UpdateCatalogue::LinkTargetOf(const ResourceKey& key) {
  // Left as it is when the key is no link member.
  ResourceKey target = key;
  FindLinkTarget(key, &target, nullptr);
  return target;
}

void UpdateCatalogue::BeginGroupMapLoad() {
  ScopedLock guard(lock_);
  groupMapState_ = MapState::kLoading;
}

void UpdateCatalogue::EndGroupMapLoad(MapState end) {
  ScopedLock guard(lock_);
  groupMapState_ = end;
}

UpdateCatalogue::MapState UpdateCatalogue::GroupMapState() {
  ScopedLock guard(lock_);
  return groupMapState_;
}

DeltaSettings UpdateCatalogue::GetDeltaSettings() {
  ScopedLock guard(lock_);
  return deltaSettings_;
}

void UpdateCatalogue::SetDeltaSettings(const DeltaSettings& settings) {
  ScopedLock guard(lock_);
  deltaSettings_ = settings;
}

bool UpdateCatalogue::AddResourceGroup(const ResourceKey& key,
                                       std::unique_ptr<ResourceGroup> group) {
  {
    ScopedLock guard(lock_);
    // A key already present gives false, and the group is destroyed when its unique_ptr leaves the
    // function.
    if (resourceGroupIndex_.count(key) == 0) {
      resourceGroupIndex_[key] = group.get();
      resourceGroups_.push_back(std::move(group));
      return true;
    }
  }
  return false;
}

ResourceGroup* UpdateCatalogue::FindResourceGroup(const ResourceKey& key) {
  ScopedLock guard(lock_);
  const auto found = resourceGroupIndex_.find(key);
  return found != resourceGroupIndex_.end() ? found->second : nullptr;
}

std::vector<ResourceGroup*> UpdateCatalogue::ResourceGroups() {
  // The raw pointers stay valid only until DeleteResourceGroups or Clear.
  std::vector<ResourceGroup*> groups;
  ScopedLock guard(lock_);
  for (const std::unique_ptr<ResourceGroup>& group : resourceGroups_)
    groups.push_back(group.get());
  return groups;
}

void UpdateCatalogue::DeleteResourceGroups() {
  // Declared before the guard, so the swapped-out groups are destroyed after the lock is released.
  std::vector<std::unique_ptr<ResourceGroup>> groups;
  ScopedLock guard(lock_);
  groups.swap(resourceGroups_);
  resourceGroupIndex_.clear();
}

}  // namespace FileSystem
