// The interval of a point among ascending knots in O(1) for knots that are not packed
// into a few places, O(log knots) at worst, after an O(knots) preparation.
//
// The knots' range is cut into as many equal buckets as there are knots.  A value's
// bucket is floor((v - first) / width), clamped; rounded subtraction, division by a
// positive width and floor never reverse an order, so the bucket never decreases as v
// grows.  Hence every knot before the first knot of u's bucket is below u and every knot
// from the first knot of the next bucket on is above it: the searches of the standard
// library, run on that stretch alone, give exactly the answer they give on all knots.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace korcmd {

class KnotIndex {
public:
    KnotIndex() = default;

    // In: knots ascending (repeats allowed); every query passes the same knots again.
    explicit KnotIndex(const std::vector<double>& knots) {
        const size_t n = knots.size();
        if (n < 2 || !(knots.back() > knots.front())) return;
        first_ = knots.front();
        buckets_ = n;
        width_ = (knots.back() - knots.front()) / static_cast<double>(buckets_);
        if (!(width_ > 0.0)) return;  // a range below n times the smallest double
        start_.assign(buckets_ + 1, n);
        // start_[b]: the first knot whose bucket is b or later.
        size_t b = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t own = bucket_of(knots[i]);
            while (b <= own) start_[b++] = i;
        }
    }

    // The index std::lower_bound gives on all knots: the first knot not below u.
    size_t first_not_below(const std::vector<double>& knots, double u) const {
        const auto [begin, end] = stretch(knots, u);
        return static_cast<size_t>(std::lower_bound(begin, end, u) - knots.begin());
    }

    // The index std::upper_bound gives on all knots: the first knot above u.
    size_t first_above(const std::vector<double>& knots, double u) const {
        const auto [begin, end] = stretch(knots, u);
        return static_cast<size_t>(std::upper_bound(begin, end, u) - knots.begin());
    }

private:
    using Iterator = std::vector<double>::const_iterator;

    size_t bucket_of(double v) const {
        const double place = std::floor((v - first_) / width_);
        if (!(place > 0.0)) return 0;
        if (place >= static_cast<double>(buckets_ - 1)) return buckets_ - 1;
        return static_cast<size_t>(place);
    }

    // The knots among which both searches for u end: all of them without an index.
    std::pair<Iterator, Iterator> stretch(const std::vector<double>& knots, double u) const {
        if (start_.empty()) return {knots.begin(), knots.end()};
        const size_t b = bucket_of(u);
        return {knots.begin() + static_cast<std::ptrdiff_t>(start_[b]),
                knots.begin() + static_cast<std::ptrdiff_t>(start_[b + 1])};
    }

    double first_ = 0.0;
    double width_ = 0.0;
    size_t buckets_ = 0;
    std::vector<size_t> start_;
};

}  // namespace korcmd
