#pragma once
// Notification names the value controls post and observe.
namespace VLControlNotifications {

// Every colour well lets go of the colour panel (the name is kept as it is
// exchanged: "Diacivate").
inline constexpr const char* VLDiacivateAllColorWellsNotification = "VLDiacivateAllColorWells";
// A colour change from the panel was accepted by a control (object: its window).
inline constexpr const char* VLColorWellDidActivatedNotification = "VLColorWellDidActivated";
// The accordion expanded a section (object: the accordion, userInfo {"identifier"}).
inline constexpr const char* VLComboViewItemSelectionDidChangeNotification = "VLComboViewItemSelectionDidChange";
// The accordion's layout animation ended.
inline constexpr const char* VLAnimationDidFinishNotification = "VLAnimationDidFinish";

}  // namespace VLControlNotifications
