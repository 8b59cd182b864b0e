// The animated background: four blurred spots in the theme's aurora colours over a faint grid.
export default function FondoAurora() {
  return (
    <div className="fondo-aurora" aria-hidden>
      <div className="mancha m1" />
      <div className="mancha m2" />
      <div className="mancha m3" />
      <div className="mancha m4" />
      <div className="rejilla" />
    </div>
  );
}
