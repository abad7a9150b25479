#pragma once
// QEFPopUpImageView: the preset picture button of the inspector section
// headers, a skinned push button with a picture. It follows the mouse
// (hovered), and with keyboard focus answers Copy, Cut and Paste on its
// picture; a pasted or chosen picture is limited to maxSize and reported to
// the delegate. Keypad decimal and forward delete are ignored.
#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>

#include "Controls/VLSharpButton.h"

class QEFPopUpImageView;

// The receiver of picture changes; an empty member is a message the
// delegate does not answer.
struct QEFPopUpImageViewDelegate {
  std::function<void(QEFPopUpImageView*, const QImage&)> didChangeToImage;
  std::function<void(QEFPopUpImageView*, const QByteArray&)> didChangeToImageData;
  std::function<void(QEFPopUpImageView*)> deleteInImageView;
};

class QEFPopUpImageView : public VLSharpButton {
  Q_OBJECT
  Q_PROPERTY(bool hovered READ isHovered WRITE setHovered)

 public:
  // The supplier of sample pictures by category ("FILL", "STROKE", "SHADOW").
  using SampleImageSource = std::function<QImage(const QString& category)>;
  // Picks a picture file; an empty answer is a cancel.
  using FileChooser = std::function<QString(QWidget* parent)>;

  explicit QEFPopUpImageView(const QString& title = QString(), QWidget* parent = nullptr);
  ~QEFPopUpImageView() override;

  void setDelegate(QEFPopUpImageViewDelegate delegate) { delegate_ = std::move(delegate); }
  const QEFPopUpImageViewDelegate& delegate() const { return delegate_; }
  // The data source and the names of its two operations, kept as they are.
  void setDataSource(SampleImageSource source, const QString& namesSelector = QString(),
                     const QString& imageForNameSelector = QString());
  const QString& dataSourceNamesSelector() const { return namesSelector_; }
  const QString& dataSourceImageForNameSelector() const { return imageForNameSelector_; }

  // The button's own flag; it does not disable the control.
  bool pickerEnabled() const { return pickerEnabled_; }
  void setPickerEnabled(bool enabled) { pickerEnabled_ = enabled; }
  // The section's category title: "Fill", "Stroke" or "Shadow/Glow".
  const QString& categoryTitle() const { return categoryTitle_; }
  void setCategoryTitle(const QString& title) { categoryTitle_ = title; }
  // The largest picture kept; zero for no limit.
  QSizeF maxSize() const { return maxSize_; }
  void setMaxSize(QSizeF size) { maxSize_ = size; }
  bool isHovered() const { return hovered_; }
  void setHovered(bool hovered);

  // The category of the title ("FILL", "STROKE", "SHADOW"; empty otherwise).
  static QString categoryForTitle(const QString& title);
  // Asks the data source for the sample of the category; without one nothing happens.
  void updateImage();

  void copy();
  void cut();
  void paste();
  // Asks the delegate to delete the picture.
  void deleteImage();
  // Lets the user choose a picture file.
  void showImagePicker();
  // The chooser used by showImagePicker (a file dialog titled "Select Image"
  // by default); tests put their own.
  static void setFileChooser(FileChooser chooser);

  // The picture limited to the size (kept proportions) when it is larger in
  // a direction with a positive limit; answers whether it was scaled.
  static bool limitToSize(QImage& image, QSizeF maxSize);
  // A delegate answer that shows the picture on the button.
  static void showImageOnButton(QEFPopUpImageView* button, const QImage& image);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void takeImage(QImage image, QByteArray data);

  QEFPopUpImageViewDelegate delegate_;
  SampleImageSource dataSource_;
  QString namesSelector_, imageForNameSelector_;
  bool pickerEnabled_ = false;
  QString categoryTitle_;
  QSizeF maxSize_{0, 0};
  bool hovered_ = false;
};
