import { isWebAddress } from "@quillmere/common/records";
import { useTranslation } from "react-i18next";
import type { NewsItem } from "@/lib/backend/types";

function formatNewsDate(iso: string, language: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleDateString(language);
}

export function NewsList({ news }: { news: NewsItem[] }) {
  const { t, i18n } = useTranslation();
  return (
    <section className="home-section" aria-labelledby="home-news-label">
      <h2 id="home-news-label" className="section-label">
        {t("home.news")}
      </h2>
      <div className="news-grid">
        {news.map((item) => {
          const content = (
            <>
              <span className={`tag tag-${item.category}`}>{item.category}</span>
              <span className="news-title">{item.title}</span>
              <span className="news-excerpt">{item.excerpt}</span>
              <time className="news-date" dateTime={item.date}>
                {formatNewsDate(item.date, i18n.language)}
              </time>
            </>
          );
          // An item whose address is not a web page is shown, but opens nothing.
          return isWebAddress(item.url) ? (
            <a key={item.id} className="news-card" href={item.url} target="_blank" rel="noopener noreferrer">
              {content}
            </a>
          ) : (
            <div key={item.id} className="news-card">
              {content}
            </div>
          );
        })}
      </div>
    </section>
  );
}
