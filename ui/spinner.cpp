/*
 * Shows an animation from the resources in a label of fixed size; the object owns the movie and
 * passes start, stop and state on to it.
 */
#include "ui/spinner.h"

#include <algorithm>

Spinner::Spinner(const std::string& name, QSize size)
    : QLabel(nullptr)
    , movie_(std::make_unique<QMovie>(QStringLiteral(":/images/") + QString::fromStdString(name)))
{
    // The shorter side makes the square: 100 by 60 gives an animation of 60 by 60.
    const int side = std::min(size.width(), size.height());
    movie_->setScaledSize(QSize(side, side));
    setAttribute(Qt::WA_NoSystemBackground);
    setMaximumSize(size);
    setMinimumSize(size);
    setMovie(movie_.get());
    const int left = static_cast<int>(width() * 0.5 + movie_->scaledSize().width() * 0.5);
    setContentsMargins(left, 0, 0, 0);
}

Spinner::~Spinner()
{
    // The label lets go of the movie before the movie goes.
    setMovie(nullptr);
}

QMovie::MovieState Spinner::state() const
{
    return movie_->state();
}

void Spinner::start()
{
    movie_->start();
}

void Spinner::stop()
{
    movie_->stop();
}
