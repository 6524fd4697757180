#pragma once

#include <QLabel>
#include <QMovie>

#include <memory>
#include <string>

// The busy indicator: a label playing one of the resource animations, scaled to a square.
class Spinner : public QLabel {
public:
    Spinner(const std::string& name, QSize size);
    ~Spinner() override;

    QMovie::MovieState state() const;
    void start();
    void stop();

private:
    std::unique_ptr<QMovie> movie_;
};
